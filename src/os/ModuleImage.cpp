/*
 * Looks up a loaded module by handle or name and reports its image base, size and file path. The
 * by-name and own-module lookups both end in `OsGetModuleImage`, the latter with the handle stored
 * earlier by `SetModuleInstanceHandle`.
 */
#include "os/ModuleImage.h"

#include "os/CopyText.h"
#include "os/SysString.h"

namespace km
{
namespace
{

ModuleHandle g_hInstance;

} // namespace

void SetModuleInstanceHandle(ModuleHandle hModule)
{
    g_hInstance = hModule;
}

ModuleHandle GetModuleInstanceHandle()
{
    return g_hInstance;
}

const void* OsGetModuleImage(ModuleHandle hModule, uint32_t* pSize, std::span<char> path)
{
    const std::optional<platform::ModuleImage> image = platform::QueryModule(hModule);
    if (!image)
        return nullptr;
    if (pSize)
        *pSize = image->nSize;
    CopyText(path, image->path.data());
    return image->pBase;
}

const void* OsGetModuleImageByName(const char* pName, uint32_t* pSize, std::span<char> path)
{
    const ModuleHandle hModule = platform::FindModule(OsToSysString(pName).View());
    return hModule ? OsGetModuleImage(hModule, pSize, path) : nullptr;
}

bool OsGetOwnModuleInfo(std::span<char> name, uintptr_t* pBase, uint32_t* pSize, std::span<char> path)
{
    if (!g_hInstance)
        return false;
    char ownPath[MODULE_PATH_LENGTH] = "";
    // The path goes to a local buffer first, because the file name is cut from it even when the
    // caller's `path` is short or empty. If the lookup finds nothing, `ownPath` stays empty and
    // the base becomes 0.
    const void* pImage = OsGetModuleImage(g_hInstance, pSize, ownPath);
    CopyText(name, platform::FileNameOf(ownPath));
    CopyText(path, ownPath);
    if (pBase)
        *pBase = reinterpret_cast<uintptr_t>(pImage);
    return true;
}

} // namespace km
