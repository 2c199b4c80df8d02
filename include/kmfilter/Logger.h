#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

constexpr uint16_t ARGUMENT_TYPE_SOURCE = 4; ///< Who reports, as a text with its NUL.
constexpr uint16_t ARGUMENT_TYPE_TEXT = 14;  ///< A text with its NUL.

struct ArgumentItem
{
    uint32_t nType;
    uint32_t nOffset; ///< Where the item's bytes lie in the list's data.
    uint32_t nLength;
};
static_assert(sizeof(ArgumentItem) == 12);

/// The arguments that a message is created with. They can be read during that call only.
struct IArgumentList : IFrameworkRoot
{
    static constexpr GUID IID{0xF7BF6767, 0x548B, 0x493C, {0x89, 0x9B, 0x06, 0xA4, 0x77, 0x97, 0x6F, 0x11}};

    virtual HRESULT GetCount(uint32_t* pCount) = 0;
    virtual HRESULT GetItems(ArgumentItem** ppItems) = 0;
    virtual HRESULT GetDataSize(uint32_t* pSize) = 0;
    virtual HRESULT GetData(void** ppData) = 0;

protected:
    ~IArgumentList() = default;
};

/// Further arguments of a message.
struct IRtMessageArgs : IFrameworkRoot
{
    virtual void Unused3() = 0;
    /// Takes the data over, a block of the runtime's allocator, unless the object is `IRtMessageArgsCopying`.
    virtual HRESULT AddArgument(uint16_t nType, const void* pData, uint32_t nLength) = 0;
    virtual void Unused5() = 0;
    virtual HRESULT PrepareArguments() = 0;

protected:
    ~IRtMessageArgs() = default;
};

/// Offered by an argument object that copies the data that it is given.
struct IRtMessageArgsCopying : IFrameworkRoot
{
    static constexpr GUID IID{0xD3E324B1, 0x1B20, 0x4439, {0xB9, 0xFD, 0xDE, 0xEF, 0xD5, 0xF9, 0x40, 0xF1}};

protected:
    ~IRtMessageArgsCopying() = default;
};

struct IRtLogMessage : IFrameworkRoot
{
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    virtual void Unused5() = 0;
    virtual void Unused6() = 0;
    virtual void Unused7() = 0;
    virtual void Unused8() = 0;
    virtual void Unused9() = 0;
    virtual void Unused10() = 0;
    /// Adds a reference.
    virtual HRESULT GetArguments(IRtMessageArgs** ppOut) = 0;
    virtual HRESULT Send(uint32_t nWordA, uint32_t nWordB) = 0;

protected:
    ~IRtLogMessage() = default;
};

/// The runtime's event logger, `OBJID_EVENT_LOGGER`.
struct IRtLogger : IFrameworkRoot
{
    static constexpr GUID IID{0xB2D5D4E2, 0x07F6, 0x44F4, {0xA2, 0x92, 0x92, 0xCA, 0x80, 0x35, 0xAA, 0x86}};

    /// Hands out a message that is not sent yet, with one reference, or leaves null.
    virtual HRESULT CreateMessage(const GUID* pEventClass, uint32_t nEventId, uint16_t nSeverity,
                                  IArgumentList* pArguments, IRtLogMessage** ppOut) = 0;

protected:
    ~IRtLogger() = default;
};

struct ILastMessageSource : IFrameworkRoot
{
    static constexpr GUID IID{0x1FA86DD0, 0x45EC, 0x4BCF, {0xBE, 0x15, 0xE6, 0x02, 0x82, 0x82, 0x46, 0xDB}};

    /// The message about the object's latest failure, sent or not, or null. No reference is added.
    virtual HRESULT GetLastMessage(IRtLogMessage** ppOut) = 0;

protected:
    ~ILastMessageSource() = default;
};

} // namespace km
