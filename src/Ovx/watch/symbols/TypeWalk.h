#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

// A table can describe far more than memory holds: a type that contains itself, dimensions of billions, or
// types whose members all share the same bytes, so that a value of a few bytes has more parts than could be
// visited in a lifetime. Every walk over the members and elements of types therefore goes through one
// `TypeWalk`, which bounds how deep it goes and how many parts it visits.

namespace km
{

/// How deep any walk over types or paths may go, so that a table that refers to itself cannot hang a server.
constexpr uint32_t MAX_WALK_DEPTH = 64;

/// The parts that a walk may visit beyond those that its value accounts for: enough for any table that a
/// program has, and few enough that a walk through the parts of hostile types ends within a second.
constexpr uint64_t MAX_WALK_STEPS = uint64_t(1) << 22;

/// The parts beyond those that its value accounts for that a walk over one saved record may visit. A restore
/// walks many records and may look up the path of each part, so each walk must end within milliseconds; this
/// is enough for the parts that take no bytes, such as properties.
constexpr uint64_t MAX_RECORD_WALK_STEPS = 4096;

/// The parts that each byte of a value accounts for: one for each bit, and more for the levels above it.
constexpr uint64_t WALK_STEPS_PER_BYTE = 128;

/// One walk over types: it counts the levels that it is in and the parts that it visits. Members come in the
/// order of their entries and elements in the order of their memory, the last dimension fastest. Once its
/// budget is spent it takes no more steps and says so, so that its owner can tell a walk cut short from one
/// that has visited everything.
class TypeWalk
{
public:
    /// For a walk over types alone, whose value is not at hand.
    TypeWalk() : TypeWalk(0) {}
    /// For a walk over a value of `nBytes`.
    explicit TypeWalk(uint64_t nBytes) : TypeWalk(nBytes, MAX_WALK_STEPS) {}
    /// For a walk over the value of `nBytes` of one saved record, with `MAX_RECORD_WALK_STEPS` to spare.
    static TypeWalk OverRecord(uint64_t nBytes) { return TypeWalk(nBytes, MAX_RECORD_WALK_STEPS); }

    /// One level deeper for as long as it lives; false when the walk is as deep as it may go.
    class Level
    {
    public:
        explicit Level(TypeWalk& walk) : m_walk(walk), m_bEntered(walk.m_nDepth < MAX_WALK_DEPTH)
        {
            m_walk.m_nDepth += m_bEntered ? 1 : 0;
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        ~Level() { m_walk.m_nDepth -= m_bEntered ? 1 : 0; }

        explicit operator bool() const { return m_bEntered; }

    private:
        TypeWalk& m_walk;
        const bool m_bEntered;
    };

    /// One level deeper for good, for a walk that follows a single part down and does not come back: false
    /// when the walk is as deep as it may go.
    [[nodiscard]] bool Descend()
    {
        if (m_nDepth == MAX_WALK_DEPTH)
            return false;
        ++m_nDepth;
        return true;
    }

    /// Counts the visit of one part; false, now and from then on, once the budget is spent.
    [[nodiscard]] bool Step()
    {
        if (m_nStepsLeft == 0)
            return false;
        --m_nStepsLeft;
        return true;
    }

    /// The budget is spent: the walk may have left parts unvisited.
    bool IsExhausted() const { return m_nStepsLeft == 0; }

    /// Visits each member with `visit(member)`, a step each, for as long as it answers true. False when the
    /// visit or the budget ended the walk early.
    template <class Visit>
    bool EachMember(const TypeDescriptor& type, Visit&& visit)
    {
        for (const TypeDescriptor& member : type.SubItems())
            if (!Step() || !visit(member))
                return false;
        return true;
    }

    /// Visits the first `nCount` elements with `visit(i)`, a step each, for as long as it answers true. False
    /// when the visit or the budget ended the walk early.
    template <class Visit>
    bool EachElement(uint64_t nCount, Visit&& visit)
    {
        for (uint64_t i = 0; i < nCount; ++i)
            if (!Step() || !visit(i))
                return false;
        return true;
    }

private:
    TypeWalk(uint64_t nBytes, uint64_t nSpareSteps) : m_nStepsLeft(nSpareSteps + WALK_STEPS_PER_BYTE * nBytes)
    {
    }

    uint64_t m_nStepsLeft;
    uint32_t m_nDepth = 0;
};

/// The bytes between consecutive elements of a dimension in an array of `nSize` bytes: the size divided by
/// the element counts of the dimensions up to this one. A dynamic dimension, of no elements, counts for
/// nothing.
uint32_t ElementStride(uint32_t nSize, std::span<const ArrayDimension> dimensions, uint16_t nDimension);

/// Whatever a member holds, its dimensions come with it or with its type.
inline const TypeDescriptor& ShapeOf(const TypeDescriptor& member, const TypeDescriptor& type)
{
    return member.arrayDimensions != 0 ? member : type;
}

/// An entry's size or offset in bits: those of an entry of bits count bits already.
inline uint64_t BitsOf(const TypeDescriptor& entry, uint64_t nUnits)
{
    return entry.Has(TypeFlag::Bits) ? nUnits : nUnits * 8;
}

} // namespace km
