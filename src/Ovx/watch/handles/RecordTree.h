#pragma once

#include "Ovx/watch/handles/Record.h"

// The AVL tree through which the chains of one symbol are shared. Its nodes are the heads, in the order of
// their paths: two paths that differ in nothing but case mean the same.

namespace km
{

DynamicSymbolRecord* AvlFind(DynamicSymbolRecord* pRoot, std::string_view path);
/// False, and no change, when the tree has a head with that path.
bool AvlInsert(DynamicSymbolRecord*& pRoot, DynamicSymbolRecord& head);
/// False for a head that is in no tree.
bool AvlRemove(DynamicSymbolRecord*& pRoot, DynamicSymbolRecord& head);

} // namespace km
