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

private:
    void* FindAddress(const char* pName) const;

    std::string m_path;
    std::unique_ptr<void, int (*)(void*)> m_handle;
};

/// A driver module that is loaded, connected and attached for as long as this object lives. The objects
/// that it has created must be released first.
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
    Library m_library;
    CInterfacePtr<IModuleCtrl> m_control;
};

} // namespace km::host
