#pragma once

#include "platform/Directory.h"

#include <array>

namespace km
{

using platform::DirectoryError;

/// A terminated piece of a path, cut to 255 characters.
using PathPart = std::array<char16_t, 256>;

/// Splits a path into its directory (from the first "\" to the last), the name up to the first "." behind
/// that, and what follows the ".". All are empty for a path without "\". The drive is only ever cleared.
/// Each pointer may be null.
void SplitPathW(std::u16string_view path, char16_t* pDrive, PathPart& dir, PathPart* pName, PathPart* pExt);

/// Creates every directory along a path whose names are separated by "\" or "/", and tells how the last one
/// fared. A path of more than 259 characters creates nothing.
DirectoryError CreateDirectoryPath(std::u16string_view path);

} // namespace km
