#include "os/Debug.h"

#include "os/Hex.h"
#include "os/ModuleInstance.h"
#include "os/WideFormat.h"
#include "platform/Debug.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace km
{
namespace
{

constexpr size_t MAX_MESSAGE_LENGTH = 1023;
constexpr size_t MAX_BYTES_PER_WIDE_CHAR = 3;

constexpr size_t BYTES_PER_ROW = 16;
constexpr size_t HEX_CELL_WIDTH = 3;
constexpr size_t MIDDLE_GAP = 2;
constexpr size_t DASH_COLUMN = BYTES_PER_ROW * HEX_CELL_WIDTH + MIDDLE_GAP + 1;
constexpr size_t TEXT_COLUMN = DASH_COLUMN + 2;

size_t PutContextPrefix(std::span<char> out)
{
    if (ModuleQueryExecContext() == EXEC_CONTEXT_REAL_TIME)
        return std::snprintf(out.data(), out.size(), "RT:");
    return std::snprintf(out.data(), out.size(), "0x%x:", platform::CurrentThreadId());
}

/// Half a surrogate pair, as a cut may leave it, becomes "?" and does not cost the message.
size_t PutAsAnsi(std::u16string_view text, std::span<char> out)
{
    size_t nWritten = 0;
    while (!text.empty())
    {
        const std::u16string_view next = text.substr(0, platform::AnsiLength(text.substr(0, 2)) ? 2 : 1);
        const std::optional<size_t> nBytes = platform::WideToAnsi(next, out.subspan(nWritten));
        if (!nBytes)
            out[nWritten] = '?';
        nWritten += nBytes.value_or(1);
        text.remove_prefix(next.size());
    }
    return nWritten;
}

void DumpRow(std::span<const uint8_t> bytes)
{
    std::array<char, TEXT_COLUMN + BYTES_PER_ROW + 1> row{};
    row.fill(' ');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const size_t nColumn = i * HEX_CELL_WIDTH + (i < BYTES_PER_ROW / 2 ? 0 : MIDDLE_GAP);
        const size_t nDigits = HexEncode(bytes.subspan(i, 1), std::span(row).subspan(nColumn));
        row[nColumn + nDigits] = ' ';
        row[TEXT_COLUMN + i] = bytes[i] >= '0' && bytes[i] <= '~' ? char(bytes[i]) : '.';
    }
    row[DASH_COLUMN] = '-';
    row[TEXT_COLUMN + bytes.size()] = '\n';
    platform::WriteDebugOutput({row.data(), TEXT_COLUMN + bytes.size() + 1});
}

} // namespace

void OsDebugPrint(const char16_t* pFormat, ...)
{
    std::array<char, MAX_MESSAGE_LENGTH * MAX_BYTES_PER_WIDE_CHAR> message{};
    const size_t nPrefix = PutContextPrefix(message);

    std::array<char16_t, MAX_MESSAGE_LENGTH> text{};
    va_list arguments;
    va_start(arguments, pFormat);
    const size_t nLength = FormatWide(std::span(text).first(text.size() - nPrefix), pFormat, arguments);
    va_end(arguments);

    const size_t nBytes = PutAsAnsi({text.data(), nLength}, std::span(message).subspan(nPrefix));
    platform::WriteDebugOutput({message.data(), nPrefix + nBytes});
}

void OsDebugDump(std::span<const uint8_t> data)
{
    for (size_t nStart = 0; nStart < data.size(); nStart += BYTES_PER_ROW)
        DumpRow(data.subspan(nStart, std::min(BYTES_PER_ROW, data.size() - nStart)));
}

} // namespace km
