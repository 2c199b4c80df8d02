#pragma once

#include "Ovx/watch/symbols/SymbolServer.h"

#include <span>
#include <string_view>

// RapidJSON writes into what its allocators give without looking: a null block would be written to. Its
// memory is therefore taken before it runs, where a failure can be answered, and its writer puts its text
// into a buffer of ours.

namespace km
{

/// How many containers a JSON document may open inside each other.
constexpr uint32_t MAX_JSON_DEPTH = MAX_WALK_DEPTH;

/// The memory of one of RapidJSON's stacks: one block, reserved in advance. The stack is created with the
/// block's size as its capacity, and the callers' bounds keep it from growing.
class JsonStackMemory
{
public:
    static constexpr bool kNeedFree = false;

    /// False when there is no memory.
    [[nodiscard]] bool Reserve(size_t nSize) { return m_block.Allocate(nSize); }
    size_t Size() const { return m_block.size(); }

    void* Malloc(size_t nSize) { return Realloc(nullptr, 0, nSize); }
    /// Beyond the block there is nothing; the bounds of the callers make sure that it is never asked for.
    void* Realloc(void* /*pOld*/, size_t /*nOld*/, size_t nNew)
    {
        return nNew <= Size() ? m_block.data() : nullptr;
    }
    static void Free(void* /*pBlock*/) {}

private:
    OsArray<uint8_t> m_block;
};

/// The text that a RapidJSON writer puts out, in memory of its own that grows, or in room that it is given.
/// What does not fit is dropped: `OutOfMemory` tells that its memory could not grow, `Overflowed` that the
/// room it was given is full.
class JsonTextBuffer
{
public:
    using Ch = char;

    JsonTextBuffer() = default;
    /// Writes into `room`, which must outlive the text's use, and takes no memory.
    explicit JsonTextBuffer(std::span<char> room) : m_room(room), m_bFixed(true) {}
    JsonTextBuffer(const JsonTextBuffer&) = delete;
    JsonTextBuffer& operator=(const JsonTextBuffer&) = delete;

    void Put(char c);
    void Flush() {}

    std::string_view Text() const { return {m_room.data(), m_nLength}; }
    bool OutOfMemory() const { return m_bOutOfMemory; }
    bool Overflowed() const { return m_bOverflowed; }
    void Clear()
    {
        m_nLength = 0;
        m_bOutOfMemory = false;
        m_bOverflowed = false;
    }

private:
    static constexpr size_t INITIAL_SIZE = 256;

    /// Makes room for one more character; false, with the reason noted, when there is none.
    bool Grow();

    OsArray<char> m_own;
    std::span<char> m_room; ///< The own memory, or the room given.
    size_t m_nLength = 0;
    bool m_bFixed = false;
    bool m_bOutOfMemory = false;
    bool m_bOverflowed = false;
};

} // namespace km
