#include "Ovx/watch/json/JsonMemory.h"

#include <algorithm>

namespace km
{

void JsonTextBuffer::Put(char c)
{
    if (m_bOutOfMemory)
        return;
    if (m_nLength == m_text.size())
    {
        OsArray<char> larger;
        if (!larger.Allocate(std::max(INITIAL_SIZE, m_text.size() * 2)))
        {
            m_bOutOfMemory = true;
            return;
        }
        std::copy_n(m_text.data(), m_nLength, larger.data());
        m_text = std::move(larger);
    }
    m_text[m_nLength++] = c;
}

} // namespace km
