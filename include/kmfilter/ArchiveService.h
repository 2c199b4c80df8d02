#pragma once

#include <cstdint>

namespace km
{

// The runtime's archive service, at this port of a router's own net id. A Write of a file's name to one of
// the two open groups, with the kind of file as index offset, is answered with a handle in its result word.
// With the handle as index group and `ARCHIVE_HANDLE_OFFSET`, a Write with data appends, a Read reads and a
// Write without data closes.

constexpr uint16_t ARCHIVE_SERVICE_PORT = 10000;
constexpr uint32_t ARCHIVE_OPEN_WRITE = 100;
constexpr uint32_t ARCHIVE_OPEN_READ = 101;
constexpr uint32_t ARCHIVE_BOOT_PROJECT = 2;
constexpr uint32_t ARCHIVE_BOOT_DATA = 3;
constexpr uint32_t ARCHIVE_HANDLE_OFFSET = 0xFFFFFFFF;
/// The answer to an open that found or made no file.
constexpr uint32_t ARCHIVE_NO_HANDLE = 0xFFFFFFFF;
/// Set beside the handle in the answer to an open for reading.
constexpr uint32_t ARCHIVE_READ_FLAG = 0x80000000;

} // namespace km
