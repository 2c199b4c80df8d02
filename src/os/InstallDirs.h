#pragma once

#include "os/CountedString.h"

// The directories of the runtime's current version. Each reader appends its directory to `path`. It answers
// false, with `path` unchanged, when the registry names none or `path` cannot grow.
namespace km
{

bool GetDriverAutoLoadDir(CCountedWString& path);
bool GetBootDir(CCountedWString& path);
bool GetTargetDir(CCountedWString& path);

} // namespace km
