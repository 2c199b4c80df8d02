#include "Ovx/watch/json/JsonMemory.h"

#include <algorithm>

namespace km
{

void JsonTextBuffer::Put(char c)
{
    if (m_bOutOfMemory || m_bOverflowed)
        return;
    if (m_nLength == m_room.size() && !Grow())
        return;
    m_room[m_nLength++] = c;
}

bool JsonTextBuffer::Grow()
{
    if (m_bFixed)
    {
        m_bOverflowed = true;
        return false;
    }
    OsArray<char> larger;
    if (!larger.Allocate(std::max(INITIAL_SIZE, m_own.size() * 2)))
    {
        m_bOutOfMemory = true;
        return false;
    }
    std::copy_n(m_own.data(), m_nLength, larger.data());
    m_own = std::move(larger);
    m_room = {m_own.data(), m_own.size()};
    return true;
}

} // namespace km
