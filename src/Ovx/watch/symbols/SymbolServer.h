#pragma once

#include "Ovx/Log.h"
#include "Ovx/watch/symbols/TypeWalk.h"
#include "os/Memory.h"

namespace km
{

class SymbolTable;

struct VariableAddress
{
    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    uint32_t nSize;
};

/// The replaceable operations of a watch server that code about symbols calls. A null table means the
/// installed one; without any, nothing is found.
struct ISymbolServer
{
    virtual const TypeDescriptor* FindDataType(std::string_view name,
                                               const SymbolTable* pTable = nullptr) = 0;
    /// The array type without the first dimension of `array`.
    virtual const TypeDescriptor* FindSubArrayType(const TypeDescriptor& array,
                                                   const SymbolTable* pTable = nullptr) = 0;
    virtual const SymbolDescriptor* FindSymbol(std::string_view path, const SymbolTable* pTable,
                                               bool bAllowPrefix) = 0;
    /// May be null.
    virtual IOvxLogSink* GetLogger() = 0;
    /// Memory for symbol data; null when there is none.
    virtual void* Allocate(uint32_t nSize) = 0;
    virtual void Free(void* pBlock) = 0;

protected:
    ~ISymbolServer() = default;
};

struct ServerMemory
{
    void* Allocate(uint32_t nSize) const { return pServer->Allocate(nSize); }
    void Free(void* pBlock) const { pServer->Free(pBlock); }

    ISymbolServer* pServer = nullptr;
};

/// An array in a server's memory: `array.Allocate(nCount, {&server})`.
template <class T>
using ServerArray = OsArray<T, ServerMemory>;

} // namespace km
