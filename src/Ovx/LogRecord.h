#pragma once

#include "Ovx/Bytes.h"

#include <cstddef>

namespace km
{

/// A set of the bits below. What they lead to is the sink's matter.
using OvxLogClass = uint32_t;

constexpr OvxLogClass LOG_GRADE_HINT = 0x01;
constexpr OvxLogClass LOG_GRADE_WARNING = 0x02;
constexpr OvxLogClass LOG_GRADE_ERROR = 0x04;
constexpr OvxLogClass LOG_FLAG_LOG = 0x10;
constexpr OvxLogClass LOG_FLAG_ALERT = 0x20;
constexpr OvxLogClass LOG_FLAG_EVENT_ONLY = 0x40; ///< `LogText` clears it.
constexpr OvxLogClass LOG_FLAG_PLAIN_TEXT = 0x80;

constexpr OvxLogClass LOG_CLASS_HINT = LOG_FLAG_LOG | LOG_GRADE_HINT;
constexpr OvxLogClass LOG_CLASS_WARNING = LOG_FLAG_LOG | LOG_GRADE_WARNING;
constexpr OvxLogClass LOG_CLASS_ERROR = LOG_FLAG_LOG | LOG_GRADE_ERROR;

constexpr size_t LOG_MAX_ARGUMENTS = 16;

#pragma pack(push, 1)
/// A log record as the loggers receive it.
struct OvxLogData
{
    uint32_t reserved0;
    uint64_t time;
    uint64_t reserved12;
    uint32_t argLength;
    OvxLogClass logClass;
    char sender[16]; ///< Not terminated when it is full.
    uint32_t eventId;
    uint8_t args[254];
    uint16_t reserved302;
};
#pragma pack(pop)

static_assert(sizeof(OvxLogData) == 304 && offsetof(OvxLogData, time) == 4);
static_assert(offsetof(OvxLogData, argLength) == 20 && offsetof(OvxLogData, logClass) == 24);
static_assert(offsetof(OvxLogData, sender) == 28 && offsetof(OvxLogData, eventId) == 44);
static_assert(offsetof(OvxLogData, args) == 48);

/// One log message: a header, the packed arguments, and beside them the letters that say how to read them.
class COvxLogRecord
{
public:
    COvxLogRecord() = default;
    COvxLogRecord(OvxLogClass nClass, uint32_t nEventId) { Init(nClass, nEventId); }

    /// Starts afresh.
    void Init(OvxLogClass nClass, uint32_t nEventId);

    /// Each adder answers false, and changes nothing, when its argument does not fit.
    bool AddIntArg(int32_t n) { return Add("%d", BytesOf(n)); }
    bool AddInt64Arg(int64_t n);
    bool AddDoubleArg(double f) { return Add("%f", BytesOf(f)); }
    bool AddCharArg(char c) { return Add("%c", BytesOf(c)); }
    /// Refuses null.
    bool AddStringArg(const char* pText);
    /// A length byte, then the bytes.
    bool AddBlobArg(Bytes blob);
    /// The raw adders leave no type letters.
    bool AddRaw32(uint32_t n) { return Add("", BytesOf(n)); }
    bool AddRawBytes(Bytes bytes) { return bytes.data() != nullptr && Add("", bytes); }

    /// A name of more than 16 characters is refused.
    bool SetSender(std::string_view name);
    void SetTime(uint64_t nTime) { m_data.time = nTime; }

    /// The header, the arguments and one zero byte.
    uint32_t GetSize() const { return uint32_t(offsetof(OvxLogData, args)) + m_data.argLength + 1; }
    /// The `GetSize` bytes that a sink sends.
    Bytes GetData() const { return BytesOf(m_data).first(GetSize()); }
    const OvxLogData& GetHeader() const { return m_data; }
    Bytes GetArgData() const { return {GetArgStart(), m_data.argLength}; }
    const uint8_t* GetArgStart() const { return m_data.args; }
    const char* GetArgTypes() const { return m_argTypes; }

private:
    bool HasTypeRoom(size_t nLetters) const;
    bool Add(std::string_view type, Bytes head, Bytes tail = {});

    OvxLogData m_data{};
    char m_argTypes[2 * LOG_MAX_ARGUMENTS + 1]{};
};

} // namespace km
