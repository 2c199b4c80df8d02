#include "Ovx/watch/handles/RecordTree.h"

#include "Ovx/watch/symbols/NameText.h"

namespace km
{
namespace
{

using Node = DynamicSymbolRecord;
using Side = Node* Node::*;

int32_t HeightOf(const Node* pNode)
{
    return pNode ? pNode->nHeight : 0;
}

void UpdateHeight(Node& node)
{
    node.nHeight = 1 + std::max(HeightOf(node.pLeft), HeightOf(node.pRight));
}

/// The child on the side `up` takes the root's place.
void Rotate(Node*& pRoot, Side up, Side down)
{
    Node* pChild = pRoot->*up;
    pRoot->*up = pChild->*down;
    pChild->*down = pRoot;
    UpdateHeight(*pRoot);
    UpdateHeight(*pChild);
    pRoot = pChild;
}

void Rebalance(Node*& pRoot)
{
    Side high = &Node::pLeft;
    Side low = &Node::pRight;
    if (HeightOf(pRoot->*high) < HeightOf(pRoot->*low))
        std::swap(high, low);

    UpdateHeight(*pRoot);
    Node*& pChild = pRoot->*high;
    if (!pChild || pChild->nHeight - HeightOf(pRoot->*low) < 2)
        return;
    if (HeightOf(pChild->*low) > HeightOf(pChild->*high))
        Rotate(pChild, low, high);
    Rotate(pRoot, high, low);
}

Node* TakeFirst(Node*& pRoot)
{
    if (!pRoot->pLeft)
        return std::exchange(pRoot, pRoot->pRight);
    Node* pFirst = TakeFirst(pRoot->pLeft);
    Rebalance(pRoot);
    return pFirst;
}

void RemoveRoot(Node*& pRoot)
{
    Node& node = *pRoot;
    pRoot = node.pLeft;
    if (node.pRight)
    {
        pRoot = TakeFirst(node.pRight);
        pRoot->pLeft = node.pLeft;
        pRoot->pRight = node.pRight;
        Rebalance(pRoot);
    }
    node.pLeft = node.pRight = nullptr;
    node.nHeight = 0;
}

} // namespace

DynamicSymbolRecord* AvlFind(DynamicSymbolRecord* pRoot, std::string_view path)
{
    while (pRoot)
    {
        const int nOrder = CompareNames(path, pRoot->Path());
        if (nOrder == 0)
            break;
        pRoot = nOrder < 0 ? pRoot->pLeft : pRoot->pRight;
    }
    return pRoot;
}

bool AvlInsert(DynamicSymbolRecord*& pRoot, DynamicSymbolRecord& head)
{
    if (!pRoot)
    {
        head.pLeft = head.pRight = nullptr;
        head.nHeight = 1;
        pRoot = &head;
        return true;
    }
    const int nOrder = CompareNames(head.Path(), pRoot->Path());
    if (nOrder == 0 || !AvlInsert(nOrder < 0 ? pRoot->pLeft : pRoot->pRight, head))
        return false;
    Rebalance(pRoot);
    return true;
}

bool AvlRemove(DynamicSymbolRecord*& pRoot, DynamicSymbolRecord& head)
{
    if (!pRoot || head.nHeight == 0)
        return false;
    if (pRoot == &head)
    {
        RemoveRoot(pRoot);
        return true;
    }
    if (!AvlRemove(CompareNames(head.Path(), pRoot->Path()) < 0 ? pRoot->pLeft : pRoot->pRight, head))
        return false;
    Rebalance(pRoot);
    return true;
}

} // namespace km
