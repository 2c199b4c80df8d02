#pragma once

#include "host/ParameterList.h"
#include "host/Runtime.h"
#include "kmfilter/Filters.h"

#include <stdexcept>
#include <string>

namespace km::example
{

/// Throws, with one line that says what went wrong, when `hr` is a failure.
inline void Check(HRESULT hr, const std::string& what)
{
    if (Succeeded(hr))
        return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", uint32_t(hr));
    throw std::runtime_error(what + " failed with " + code);
}

/// A filter object of the loaded module that is in OP, and logs its failures, for as long as this lives.
template <class Interface>
class RunningFilter
{
public:
    RunningFilter(host::Runtime& runtime, const GUID& classId, const std::string& name)
        : m_object(runtime.objectServer.Create<IRuntimeObject>(classId))
    {
        constexpr int16_t LOG_FAILURES = 3;

        Check(m_filter.ConstructByQuery(m_object.Get()), "Creating the filter " + name);
        Check(m_object->SetObjectName(name.c_str()), "Naming " + name);
        Check(m_object->SetObjState(ObjState::OP, &runtime.objectServer,
                                    host::ParameterList().Add(PID_LogLevel, LOG_FAILURES).Get()),
              "Starting " + name);
    }

    RunningFilter(const RunningFilter&) = delete;
    RunningFilter& operator=(const RunningFilter&) = delete;
    ~RunningFilter() { m_object->SetObjState(ObjState::INIT, nullptr, nullptr); }

    Interface* operator->() const { return m_filter.Get(); }

private:
    CInterfacePtr<IRuntimeObject> m_object;
    CInterfacePtr<Interface> m_filter;
};

} // namespace km::example
