#include "Ovx/LogRecord.h"

namespace km
{

void COvxLogRecord::Init(OvxLogClass nClass, uint32_t nEventId)
{
    *this = {};
    m_data.logClass = nClass;
    m_data.eventId = nEventId;
}

bool COvxLogRecord::AddInt64Arg(int64_t n)
{
    // It claims the room of two arguments among the letters, though it uses that of one.
    constexpr size_t LETTERS_CLAIMED = 4;
    return HasTypeRoom(LETTERS_CLAIMED) && Add("%p", BytesOf(n));
}

bool COvxLogRecord::AddStringArg(const char* pText)
{
    return pText != nullptr && Add("%s", BytesOfText(pText), BytesOf('\0'));
}

bool COvxLogRecord::AddBlobArg(Bytes blob)
{
    // A blob too long for its length byte does not fit the record either.
    return (blob.empty() || blob.data() != nullptr) && Add("%q", BytesOf(uint8_t(blob.size())), blob);
}

bool COvxLogRecord::SetSender(std::string_view name)
{
    if (name.size() > sizeof(m_data.sender))
        return false;
    std::ranges::fill(m_data.sender, '\0');
    name.copy(m_data.sender, name.size());
    return true;
}

bool COvxLogRecord::HasTypeRoom(size_t nLetters) const
{
    return std::strlen(m_argTypes) + nLetters < sizeof(m_argTypes);
}

bool COvxLogRecord::Add(std::string_view type, Bytes head, Bytes tail)
{
    const MutableBytes room = MutableBytes(m_data.args).subspan(m_data.argLength);
    const size_t nSize = head.size() + tail.size();
    if (nSize > room.size() || !HasTypeRoom(type.size()))
        return false;
    ByteWriter(room).Bytes(head).Bytes(tail);
    m_data.argLength += uint32_t(nSize);
    type.copy(m_argTypes + std::strlen(m_argTypes), type.size());
    return true;
}

} // namespace km
