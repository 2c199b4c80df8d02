#pragma once

#include <cstddef>

// Asks whether memory that nobody vouches for, such as what a pointer read from a program leads to, may be
// touched. Each answer holds for the moment it is given: memory that another thread unmaps later is not
// covered.
namespace km::platform
{

/// Whether every byte of the range is mapped and may be read. Reads one byte of each page and changes
/// nothing; no system call once the first has installed the fault handler. An empty range may.
bool IsReadable(const void* pStart, size_t nLength);

/// Whether every byte of the range may be written. Writes each page's byte with an atomic addition of 0,
/// which leaves every value as it was, even while other threads write there.
bool IsWritable(const void* pStart, size_t nLength);

} // namespace km::platform
