#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

#include <span>

namespace km
{

/// Where an interface pointer of the symbol data lies.
struct InterfacePointerAddress
{
    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
};

/// Where the addresses of interface pointers go while types are walked. Without room it only counts. A walk
/// takes at most `MAX_STEPS` steps, elements, members and pointers together, so that a downloaded table
/// cannot keep the server busy for long, whether it holds pointers or not; an exhausted walk makes no list.
struct InterfacePointerCursor
{
    static constexpr uint32_t MAX_STEPS = 1 << 22;

    void Emit(uint32_t nIndexGroup, uint32_t nIndexOffset)
    {
        if (!Step())
            return;
        if (nCount < room.size())
            room[nCount] = {nIndexGroup, nIndexOffset};
        ++nCount;
    }

    /// Counts a step; false once the walk is exhausted.
    bool Step() { return nSteps < MAX_STEPS && ++nSteps < MAX_STEPS; }
    bool IsExhausted() const { return nSteps >= MAX_STEPS; }

    std::span<InterfacePointerAddress> room;
    uint32_t nCount = 0;
    uint32_t nSteps = 0;
    uint32_t nDepth = 0; ///< Of the types being walked, against a type that contains itself.
};

/// The bytes between consecutive elements of a dimension in an array of `nSize` bytes: the size divided by
/// the element counts of the dimensions up to this one. Dynamic dimensions count for nothing.
uint32_t ElementStride(uint32_t nSize, std::span<const ArrayDimension> dimensions, uint16_t nDimension);

/// Whatever a member holds, its dimensions come with it or with its type.
inline const TypeDescriptor& ShapeOf(const TypeDescriptor& member, const TypeDescriptor& type)
{
    return member.arrayDimensions != 0 ? member : type;
}

} // namespace km
