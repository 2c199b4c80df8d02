#include "os/CountedString.h"

#include "os/Memory.h"
#include "platform/Text.h"

#include <algorithm>

namespace km
{

CCountedWString::CCountedWString(std::u16string_view text)
{
    Rebuild(text.size(), text);
}

CCountedWString::CCountedWString(const CCountedWString& other)
{
    if (other.m_pBuffer)
        Rebuild(other.Capacity(), other);
}

bool CCountedWString::InitCapacity(uint32_t nChars)
{
    Free();
    return Rebuild(nChars, {});
}

uint32_t CCountedWString::AssignAnsi(std::string_view text)
{
    SetChars(platform::AnsiToWideTruncated(text, Room()));
    return uint32_t(View().size());
}

uint32_t CCountedWString::AppendText(std::u16string_view text)
{
    const size_t nOld = View().size();
    const size_t nNew = nOld + text.size();
    if (nNew > Capacity())
        return Rebuild(nNew, View(), text) ? uint32_t(text.size()) : 0;

    std::ranges::copy(text, Room().subspan(nOld).begin());
    SetChars(nNew);
    return uint32_t(text.size());
}

uint32_t CCountedWString::Resize(uint32_t nChars)
{
    return Rebuild(nChars, View().substr(0, nChars)) ? uint32_t(View().size()) : 0;
}

void CCountedWString::Free()
{
    OsMemFree(std::exchange(m_pBuffer, nullptr));
    m_nLength = m_nMaximumLength = 0;
}

void CCountedWString::SetChars(size_t nChars)
{
    nChars = std::min(nChars, Capacity());
    m_nLength = uint16_t(nChars * sizeof(char16_t));
    if (m_pBuffer)
        m_pBuffer[nChars] = u'\0';
}

// The old buffer goes last, because both pieces may lie in it.
bool CCountedWString::Rebuild(size_t nCapacity, std::u16string_view head, std::u16string_view tail)
{
    if (nCapacity > MAX_CHARS)
        return false;
    auto* pBuffer = static_cast<char16_t*>(OsMemAllocate((nCapacity + 1) * sizeof(char16_t)));
    if (!pBuffer)
        return false;

    char16_t* pEnd = std::ranges::copy(tail, std::ranges::copy(head, pBuffer).out).out;
    std::fill(pEnd, pBuffer + nCapacity + 1, u'\0');
    OsMemFree(std::exchange(m_pBuffer, pBuffer));
    m_nMaximumLength = uint16_t(nCapacity * sizeof(char16_t));
    SetChars(head.size() + tail.size());
    return true;
}

int32_t CCountedAString::AssignWide(std::u16string_view text, bool bAllocate)
{
    const std::optional<size_t> nLength = platform::AnsiLength(text);
    const size_t nRoom = bAllocate ? UINT16_MAX : m_nMaximumLength;
    if (!nLength || *nLength >= nRoom)
        return STATUS_UNSUCCESSFUL;

    if (bAllocate)
    {
        auto* pBuffer = static_cast<char*>(OsMemAllocate(*nLength + 1));
        if (!pBuffer)
            return STATUS_UNSUCCESSFUL;
        OsMemFree(std::exchange(m_pBuffer, pBuffer));
        m_nMaximumLength = uint16_t(*nLength + 1);
    }
    m_nLength = uint16_t(*nLength);
    platform::WideToAnsi(text, {m_pBuffer, m_nLength});
    m_pBuffer[m_nLength] = '\0';
    return STATUS_SUCCESS;
}

void CCountedAString::Free()
{
    OsMemFree(std::exchange(m_pBuffer, nullptr));
    m_nLength = m_nMaximumLength = 0;
}

} // namespace km
