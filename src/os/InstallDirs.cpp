#include "os/InstallDirs.h"

#include "os/Registry.h"

#include <initializer_list>

namespace km
{
namespace
{

constexpr uint32_t MAX_VALUE_CHARS = 520;

/// A value that may name the directory, and the way from what it names to the directory.
struct Source
{
    std::u16string_view value;
    std::u16string_view suffix;
};

bool AppendWhole(CCountedWString& string, std::u16string_view text)
{
    return string.AppendText(text) == text.size();
}

bool AppendFirstFound(CCountedWString& path, std::initializer_list<Source> sources)
{
    CCountedWString text;
    if (!text.InitCapacity(MAX_VALUE_CHARS) ||
        !CRegistryAccess::QueryValue(KALMORA_KEY, u"CurrentVersion", text))
        return false;
    CCountedWString key;
    if (!AppendWhole(key, KALMORA_KEY) || !AppendWhole(key, u"\\") || !AppendWhole(key, text))
        return false;

    for (const Source& source : sources)
        if (CRegistryAccess::QueryValue(key, source.value, text))
            return AppendWhole(text, source.suffix) && AppendWhole(path, text);
    return false;
}

} // namespace

bool GetDriverAutoLoadDir(CCountedWString& path)
{
    return AppendFirstFound(
        path,
        {{u"DriverAutoLoadDir", u""}, {u"DriverDir", u"AutoLoad\\"}, {u"InstallDir", u"Driver\\AutoLoad\\"}});
}

bool GetBootDir(CCountedWString& path)
{
    return AppendFirstFound(path, {{u"BootDir", u""}, {u"InstallDir", u"Boot\\"}});
}

bool GetTargetDir(CCountedWString& path)
{
    return AppendFirstFound(path, {{u"TargetDir", u""}, {u"InstallDir", u"Target\\"}});
}

} // namespace km
