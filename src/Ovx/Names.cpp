#include "Ovx/Names.h"

#include <algorithm>
#include <span>

namespace km
{
namespace
{

/// A name in both character widths.
struct Name
{
    constexpr Name() = default;

    template <size_t SIZE>
    constexpr Name(const char (&text)[SIZE]) : pNarrow(text)
    {
        std::copy_n(text, SIZE, wide);
    }

    const char16_t* Wide() const { return pNarrow ? wide : nullptr; }

    const char* pNarrow = nullptr;
    char16_t wide[16] = {};
};

constexpr Name STATE_NAMES[20] = {"INVALID",  "IDLE",    "RESET",   "INIT",         "START",     "RUN",
                                  "STOP",     "SAVECFG", "LOADCFG", "POWERFAILURE", "POWERGOOD", "ERROR",
                                  "SHUTDOWN", "SUSPEND", "RESUME",  "CONFIG",       "RECONFIG"};

constexpr Name MODE_NAMES[32] = {
    "NOTRANS", "CLIENTCYCLE", "CLIENTONCHANGE", "SERVERCYCLE", "SERVERONCHANGE", "", "", "", "",
    "",        "CLIENT1REQ"};

const Name& NameAt(std::span<const Name> names, uint32_t nIndex)
{
    return names[nIndex < names.size() ? nIndex : 0];
}

} // namespace

const char* GetOvxStateName(OvxState state)
{
    return NameAt(STATE_NAMES, uint32_t(state)).pNarrow;
}

const char16_t* GetOvxStateNameW(OvxState state)
{
    return NameAt(STATE_NAMES, uint32_t(state)).Wide();
}

const char* GetTransModeName(OvxTransMode mode)
{
    return NameAt(MODE_NAMES, uint32_t(mode)).pNarrow;
}

const char16_t* GetTransModeNameW(OvxTransMode mode)
{
    return NameAt(MODE_NAMES, uint32_t(mode)).Wide();
}

} // namespace km
