#pragma once

#include "platform/Module.h"

#include <span>

namespace km
{

using platform::MODULE_PATH_LENGTH;
using platform::ModuleHandle;

/// The library's entry point makes its own handle known. Null until then.
void SetModuleInstanceHandle(ModuleHandle hModule);
ModuleHandle GetModuleInstanceHandle();

/// The base of a loaded module's image, with its size and the path of its file where they are asked for.
/// Null, with nothing written, when there is no such module. Texts are cut to fit and terminated.
const void* OsGetModuleImage(ModuleHandle hModule, uint32_t* pSize, std::span<char> path);
const void* OsGetModuleImageByName(const char* pName, uint32_t* pSize, std::span<char> path);

/// The same for this module, with the name of its file. False until its handle is known.
bool OsGetOwnModuleInfo(std::span<char> name, uintptr_t* pBase, uint32_t* pSize, std::span<char> path);

} // namespace km
