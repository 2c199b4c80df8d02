#include "Ovx/Errors.h"

#include <algorithm>
#include <iterator>

namespace km
{
namespace
{

struct ErrorText
{
    HRESULT hr;
    const char* pText;
};

constexpr ErrorText ERROR_TEXTS[] = {
    {ToHResult(OvxError::Generic), "generic error"},
    {ToHResult(OvxError::ServiceNotSupported), "service is not supported by server"},
    {ToHResult(OvxError::InvalidIndexGroup), "invalid indexGroup"},
    {ToHResult(OvxError::InvalidIndexOffset), "invalid indexOffset"},
    {ToHResult(OvxError::AccessNotPermitted), "reading/writing not permitted"},
    {ToHResult(OvxError::InvalidSize), "parameter size not correct"},
    {ToHResult(OvxError::InvalidData), "invalid parameter value(s)"},
    {ToHResult(OvxError::NotReady), "device is not in a ready state"},
    {ToHResult(OvxError::Busy), "device is busy"},
    {ToHResult(OvxError::InvalidContext), "invalid context (must be InWindows)"},
    {ToHResult(OvxError::NoMemory), "out of memory"},
    {ToHResult(OvxError::InvalidParameter), "invalid parameter value(s)"},
    {ToHResult(OvxError::NotFound), "not found (files, ...)"},
    {ToHResult(OvxError::Syntax), "syntax error in comand or file"},
    {ToHResult(OvxError::Incompatible), "objects do not match"},
    {ToHResult(OvxError::AlreadyExists), "object already exists"},
    {ToHResult(OvxError::SymbolNotFound), "symbol not found"},
    {ToHResult(OvxError::SymbolVersionInvalid), "symbol version invalid"},
    {ToHResult(OvxError::InvalidState), "server is in invalid state"},
    {ToHResult(OvxError::TransModeNotSupported), "OvxTransMode not supported"},
    {ToHResult(OvxError::NotificationHandleInvalid), "Notification handle is invalid"},
    {ToHResult(OvxError::ClientNotRegistered), "Notification client not registered"},
    {ToHResult(OvxError::NoMoreHandles), "no more notification handles"},
    {ToHResult(OvxError::WatchSizeTooBig), "size for watch to big"},
    {ToHResult(OvxError::NotInitialized), "device not initialized"},
    {ToHResult(OvxError::Timeout), "device has a timeout"},
    {ToHResult(OvxError::NoInterface), "query interface failed"},
    {ToHResult(OvxError::WrongInterface), "wrong interface required"},
    {ToHResult(OvxError::InvalidClassId), "class ID is invalid"},
    {ToHResult(OvxError::InvalidObjectId), "object ID is invalid"},
    {ToHResult(OvxError::Pending), "request is pending"},
    {ToHResult(OvxError::Aborted), "request is aborted"},
    {ToHResult(OvxError::Warning), "signal warning"},
    {ToHResult(OvxError::InvalidArrayIndex), "invalid array index"},
    {ToHResult(OvxError::SymbolNotActive), "symbol not active -> release handle and try again"},
    {ToHResult(OvxError::AccessDenied), "access denied"},
    {ToHResult(OvxError::DeviceException), "exception in device specific code"},
    {ToHResult(OvxError::InvalidFunctionId), "function ID is invalid"},
    {ToHResult(OvxError::OutOfRange), "out of range"},
    {ToHResult(OvxError::InvalidAlignment), "invalid alignment"},
    {ToHResult(OvxError::WrongPlatformLevel), "wrong platform level"},
    {E_NOTIMPL, "E_NOTIMPL: Not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE: No such interface supported"},
    {E_POINTER, "E_POINTER: Invalid pointer"},
    {E_ABORT, "E_ABORT: Operation aborted"},
    {E_FAIL, "E_FAIL: Unspecified error"},
    {E_UNEXPECTED, "E_UNEXPECTED: Catastrophic failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED: General access denied error"},
    {E_HANDLE, "E_HANDLE: Invalid handle"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY: Ran out of memory"},
    {E_INVALIDARG, "E_INVALIDARG: One or more arguments are invalid"},
};

} // namespace

const char* GetErrorText(HRESULT hr)
{
    const ErrorText* pFound = std::ranges::find(ERROR_TEXTS, hr, &ErrorText::hr);
    return pFound != std::end(ERROR_TEXTS) ? pFound->pText : "";
}

const char* GetOvxErrorText(OvxError error)
{
    return GetErrorText(ToHResult(error));
}

OvxError HResultToOvxError(HRESULT hr)
{
    constexpr uint32_t CODE_BITS = 0xFFFF;

    if (Succeeded(hr))
        return OvxError::None;
    return (uint32_t(hr) & ~CODE_BITS) == OVX_ERROR_FAMILY ? OvxError(hr & CODE_BITS) : OvxError::Generic;
}

} // namespace km
