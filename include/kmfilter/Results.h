#pragma once

#include <cstdint>

namespace km
{

/// The result of an interface operation: 0 is success, 1 the end of an enumeration, negative a failure.
using HRESULT = int32_t;

constexpr bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_ABORT = HRESULT(0x80004004);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
constexpr HRESULT E_HANDLE = HRESULT(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);

/// The runtime's own errors. They travel raw in protocol answers and as `ToHResult` through interfaces.
enum class OvxError : uint32_t
{
    None = 0,
    Generic = 0x700,
    ServiceNotSupported = 0x701,
    InvalidIndexGroup = 0x702,
    InvalidIndexOffset = 0x703,
    AccessNotPermitted = 0x704,
    InvalidSize = 0x705,
    InvalidData = 0x706,
    NotReady = 0x707,
    Busy = 0x708,
    InvalidContext = 0x709,
    NoMemory = 0x70A,
    InvalidParameter = 0x70B,
    NotFound = 0x70C,
    Syntax = 0x70D,
    Incompatible = 0x70E,
    AlreadyExists = 0x70F,
    SymbolNotFound = 0x710,
    SymbolVersionInvalid = 0x711,
    InvalidState = 0x712,
    TransModeNotSupported = 0x713,
    NotificationHandleInvalid = 0x714,
    ClientNotRegistered = 0x715,
    NoMoreHandles = 0x716,
    WatchSizeTooBig = 0x717,
    NotInitialized = 0x718,
    Timeout = 0x719,
    NoInterface = 0x71A,
    WrongInterface = 0x71B,
    InvalidClassId = 0x71C,
    InvalidObjectId = 0x71D,
    Pending = 0x71E,
    Aborted = 0x71F,
    Warning = 0x720,
    InvalidArrayIndex = 0x721,
    SymbolNotActive = 0x722,
    AccessDenied = 0x723,
    DeviceException = 0x72C,
    InvalidFunctionId = 0x733,
    OutOfRange = 0x734,
    InvalidAlignment = 0x735,
    WrongPlatformLevel = 0x736,
    LengthWithoutData = 0x741,
};

constexpr bool Failed(OvxError error)
{
    return error != OvxError::None;
}

constexpr uint32_t OVX_ERROR_FAMILY = 0x98110000;

constexpr HRESULT ToHResult(OvxError error)
{
    return Failed(error) ? HRESULT(OVX_ERROR_FAMILY | uint32_t(error)) : S_OK;
}

} // namespace km
