#pragma once

#include "host/Runtime.h"
#include "kmfilter/ModuleCtrl.h"

#include <memory>
#include <string>

namespace km::host
{

/// A dynamic library, loaded for as long as this object lives.
class Library
{
public:
    /// Throws `std::runtime_error`, with one line that says why, when the file cannot be loaded.
    explicit Library(std::string path);

    /// An exported function, as in `Find<decltype(DllCanUnloadNow)>("DllCanUnloadNow")`. Throws
    /// `std::runtime_error` when there is none of that name.
    template <class Function>
    Function* Find(const char* pName) const
    {
        return reinterpret_cast<Function*>(FindAddress(pName));
    }

    static bool IsLoaded(const std::string& path);

    /// Leaves the library loaded when this object goes, for code of it that is still in use.
    void Keep() { static_cast<void>(m_handle.release()); }

private:
    void* FindAddress(const char* pName) const;

    std::string m_path;
    std::unique_ptr<void, int (*)(void*)> m_handle;
};

/// A driver module that is loaded, connected and attached for as long as this object lives. The objects
/// that it has created should be released first: while any of them still holds memory of the runtime, the
/// module is detached and disconnected but stays loaded, and the object server's log says so.
class Module
{
public:
    /// Throws `std::runtime_error`, with one line that says why, when the file is no module or refuses.
    Module(Runtime& runtime, const std::string& path);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    IModuleCtrl& Control() const { return *m_control.Get(); }

private:
    Runtime& m_runtime;
    std::string m_path;
    /// The runtime's memory that the module's objects hold was granted from this request on.
    uint64_t m_nFirstRequest;
    Library m_library;
    CInterfacePtr<IModuleCtrl> m_control;
};

} // namespace km::host
