#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// Takes a JSON document token by token. A token out of nesting order is refused with `S_FALSE`.
struct IJsonValueWriter : IFrameworkRoot
{
    virtual HRESULT StartObject() = 0;
    virtual HRESULT EndObject() = 0;
    virtual HRESULT StartArray() = 0;
    virtual HRESULT EndArray() = 0;
    virtual HRESULT Key(const char* pKey) = 0;
    virtual HRESULT String(const char* pText) = 0;
    virtual HRESULT Int(int32_t n) = 0;
    virtual HRESULT Uint(uint32_t n) = 0;
    virtual HRESULT Int64(int64_t n) = 0;
    virtual HRESULT Uint64(uint64_t n) = 0;
    virtual HRESULT Float(float f) = 0;
    virtual HRESULT Double(double f) = 0;
    virtual HRESULT Bool(bool b) = 0;
    virtual HRESULT Null() = 0;
    virtual HRESULT Unused17() = 0;
    virtual HRESULT Unused18() = 0;
    virtual HRESULT Unix32Iso(uint32_t nTime) = 0;
    virtual HRESULT Ns2000Iso(int64_t nTime) = 0;
    virtual HRESULT File100nsIso(uint64_t nTime) = 0;
    /// Both insert the text as it is.
    virtual HRESULT RawObject(const char* pText) = 0;
    virtual HRESULT RawArray(const char* pText) = 0;
    virtual HRESULT KeyString(const char* pKey, const char* pText) = 0;
    virtual HRESULT KeyInt(const char* pKey, int32_t n) = 0;
    virtual HRESULT KeyDouble(const char* pKey, double f) = 0;
    virtual HRESULT KeyBool(const char* pKey, bool b) = 0;
    virtual HRESULT KeyNull(const char* pKey) = 0;
    virtual HRESULT KeyUnix32Iso(const char* pKey, uint32_t nTime) = 0;
    virtual HRESULT KeyNs2000Iso(const char* pKey, int64_t nTime) = 0;
    virtual HRESULT KeyFile100nsIso(const char* pKey, uint64_t nTime) = 0;
    virtual HRESULT Unused32() = 0;

protected:
    ~IJsonValueWriter() = default;
};

} // namespace km
