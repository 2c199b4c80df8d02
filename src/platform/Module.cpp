#include "platform/Module.h"

#include "platform/AsciiCase.h"

#include "platform/Text.h"

#include <link.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <span>

namespace km::platform
{
namespace
{

/// A module as the loader shows it. Valid only while the loader's list is being walked.
class LoadedModule
{
public:
    explicit LoadedModule(const dl_phdr_info& info) : m_pLoadedAs(info.dlpi_name)
    {
        for (const auto& segment : std::span(info.dlpi_phdr, info.dlpi_phnum))
        {
            if (segment.p_type != PT_LOAD)
                continue;
            const uintptr_t nStart = info.dlpi_addr + segment.p_vaddr;
            m_nBegin = std::min(m_nBegin, nStart);
            m_nEnd = std::max<uintptr_t>(m_nEnd, nStart + segment.p_memsz);
        }
    }

    ModuleHandle Handle() const { return reinterpret_cast<ModuleHandle>(m_nBegin); }
    uint32_t Size() const { return uint32_t(m_nEnd - m_nBegin); }
    bool Contains(uintptr_t nAddress) const { return m_nBegin <= nAddress && nAddress < m_nEnd; }

    /// The loader keeps a library's path as it was given, and none for the program.
    std::string_view Path()
    {
        if (m_pLoadedAs[0] == '/')
            return m_pLoadedAs;
        return realpath(IsProgram() ? "/proc/self/exe" : m_pLoadedAs, m_resolved) ? m_resolved : m_pLoadedAs;
    }

    /// A library keeps the name that it was loaded under, also when that is a link's.
    std::string_view Name() { return FileNameOf(IsProgram() ? Path() : m_pLoadedAs); }

private:
    bool IsProgram() const { return m_pLoadedAs[0] == '\0'; }

    const char* m_pLoadedAs;
    uintptr_t m_nBegin = UINTPTR_MAX;
    uintptr_t m_nEnd = 0;
    char m_resolved[PATH_MAX];
};

/// No module is loaded or unloaded during the walk.
template <class Visitor>
void ForEachModule(Visitor visit)
{
    const auto step = [](dl_phdr_info* pInfo, size_t, void* pVisitor) {
        LoadedModule loaded(*pInfo);
        (*static_cast<Visitor*>(pVisitor))(loaded);
        return 0;
    };
    dl_iterate_phdr(step, &visit);
}

uintptr_t OwnAddress()
{
    static const char ANCHOR = 0;
    return reinterpret_cast<uintptr_t>(&ANCHOR);
}

/// Takes the extension off the name, if it ends in it.
bool RemoveExtension(std::string_view& name, std::string_view extension)
{
    if (name.size() < extension.size() ||
        !EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension))
        return false;
    name.remove_suffix(extension.size());
    return true;
}

bool NamesFile(std::string_view name, std::string_view file)
{
    return EqualsIgnoringAsciiCase(name, file) ||
           (RemoveExtension(name, ".dll") && RemoveExtension(file, ".so") &&
            EqualsIgnoringAsciiCase(name, file));
}

} // namespace

ModuleHandle GetOwnModule()
{
    ModuleHandle hOwn = nullptr;
    ForEachModule([&](LoadedModule& loaded) {
        if (loaded.Contains(OwnAddress()))
            hOwn = loaded.Handle();
    });
    return hOwn;
}

ModuleHandle FindModule(std::u16string_view name)
{
    char narrow[NAME_MAX];
    const size_t nLength = WideToAnsi(name, narrow).value_or(0);
    if (nLength == 0)
        return nullptr;

    ModuleHandle hFound = nullptr;
    ForEachModule([&](LoadedModule& loaded) {
        if ((!hFound || loaded.Contains(OwnAddress())) && NamesFile({narrow, nLength}, loaded.Name()))
            hFound = loaded.Handle();
    });
    return hFound;
}

std::optional<ModuleImage> QueryModule(ModuleHandle hModule)
{
    std::optional<ModuleImage> image;
    ForEachModule([&](LoadedModule& loaded) {
        if (loaded.Handle() != hModule)
            return;
        image = ModuleImage{hModule, loaded.Size(), {}};
        loaded.Path().copy(image->path.data(), MODULE_PATH_LENGTH - 1);
    });
    return image;
}

} // namespace km::platform
