#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace km
{

constexpr int32_t STATUS_SUCCESS = 0;
constexpr int32_t STATUS_UNSUCCESSFUL = int32_t(0xC0000001);

/// An owned, NUL-terminated wide text that carries its length and capacity in bytes, both without the NUL.
/// A string whose construction found no memory, or too long a text, has no buffer and both lengths 0.
class CCountedWString
{
public:
    static constexpr size_t MAX_CHARS = 32767;

    CCountedWString() = default;
    explicit CCountedWString(std::u16string_view text);
    /// The copy has the same capacity.
    CCountedWString(const CCountedWString& other);
    CCountedWString& operator=(const CCountedWString&) = delete;
    ~CCountedWString() { Free(); }

    /// Makes it an empty text with room for that many characters. Failure leaves no buffer.
    bool InitCapacity(uint32_t nChars);

    /// Converts as much of the text as the capacity holds, and answers the length in characters.
    uint32_t AssignAnsi(std::string_view text);

    /// Both grow to exactly the capacity needed. They answer the characters appended, and 0 with the text
    /// unchanged when it cannot grow.
    uint32_t Append(const CCountedWString& other) { return AppendText(other); }
    uint32_t AppendText(std::u16string_view text);

    /// Changes the capacity and keeps what fits. Answers the new length in characters, and 0 with the
    /// string unchanged on failure.
    uint32_t Resize(uint32_t nChars);

    void Free();

    /// The whole capacity, to be filled in place and closed with `SetChars`.
    std::span<char16_t> Room() { return {m_pBuffer, Capacity()}; }
    /// Ends the text after that many characters, at most the capacity.
    void SetChars(size_t nChars);

    uint16_t Length() const { return m_nLength; }
    uint16_t MaximumLength() const { return m_nMaximumLength; }
    const char16_t* Buffer() const { return m_pBuffer; }
    std::u16string_view View() const { return {m_pBuffer, m_nLength / sizeof(char16_t)}; }
    operator std::u16string_view() const { return View(); }

private:
    size_t Capacity() const { return m_nMaximumLength / sizeof(char16_t); }
    bool Rebuild(size_t nCapacity, std::u16string_view head, std::u16string_view tail = {});

    uint16_t m_nLength = 0;
    uint16_t m_nMaximumLength = 0;
    char16_t* m_pBuffer = nullptr;
};

/// The narrow counterpart, whose `MaximumLength` includes the room for the NUL.
class CCountedAString
{
public:
    CCountedAString() = default;
    CCountedAString(const CCountedAString&) = delete;
    CCountedAString& operator=(const CCountedAString&) = delete;
    ~CCountedAString() { Free(); }

    /// Converts the text into a new buffer of exactly its size, or into the present one. Answers
    /// `STATUS_UNSUCCESSFUL`, with the string unchanged, when the text is malformed or there is no room.
    int32_t AssignWide(std::u16string_view text, bool bAllocate);

    void Free();

    uint16_t Length() const { return m_nLength; }
    uint16_t MaximumLength() const { return m_nMaximumLength; }
    const char* Buffer() const { return m_pBuffer; }

private:
    uint16_t m_nLength = 0;
    uint16_t m_nMaximumLength = 0;
    char* m_pBuffer = nullptr;
};

static_assert(sizeof(CCountedWString) == 2 * sizeof(void*) && sizeof(CCountedAString) == 2 * sizeof(void*));

} // namespace km
