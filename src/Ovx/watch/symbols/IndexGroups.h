#pragma once

#include <cstdint>

/// The index groups that the watch server knows.
namespace km::IndexGroup
{

constexpr uint32_t HandleByName = 0xF003;
constexpr uint32_t ValueByName = 0xF004;
constexpr uint32_t ValueByHandle = 0xF005;
constexpr uint32_t ReleaseHandle = 0xF006;
constexpr uint32_t AddressByName = 0xF007;
constexpr uint32_t SymbolVersion = 0xF008;
constexpr uint32_t SymbolByName = 0xF009;
constexpr uint32_t SymbolUpload = 0xF00B;
constexpr uint32_t SymbolCount = 0xF00C;
constexpr uint32_t Download = 0xF00D;
constexpr uint32_t TypeUpload = 0xF00E;
constexpr uint32_t TableInfo = 0xF00F;
constexpr uint32_t TypeByName = 0xF011;
constexpr uint32_t DataAddressByHandle = 0xF012;
constexpr uint32_t Empty1 = 0xF013;
constexpr uint32_t BehindPointer = 0xF014;
constexpr uint32_t Empty2 = 0xF015;
constexpr uint32_t BehindReference = 0xF016;
constexpr uint32_t MaskedValueByHandle = 0xF018;
constexpr uint32_t Method = 0xF019; ///< Also stands for an address that has no valid form.
constexpr uint32_t BitBehindPointer = 0xF01A;
constexpr uint32_t BitBehindReference = 0xF01B;
constexpr uint32_t DownloadV3 = 0xF01C;
constexpr uint32_t Link = 0xF01D;
constexpr uint32_t LinkTarget = 0xF01E;
constexpr uint32_t DirectObject = 0xF01F; ///< The address is the object of a call, not a pointer to it.
constexpr uint32_t Json = 0xF070;
constexpr uint32_t SumRead = 0xF080;
constexpr uint32_t SumWrite = 0xF081;
constexpr uint32_t SumReadWrite = 0xF082;
constexpr uint32_t SumReadWithLengths = 0xF083;
constexpr uint32_t SumReadPacked = 0xF084;
constexpr uint32_t SumAddNotification = 0xF085;
constexpr uint32_t SumDeleteNotification = 0xF086;
constexpr uint32_t ClientLevel = 0xF088;
constexpr uint32_t HasNotifications = 0xF090;
constexpr uint32_t FirstSymbolDataGroup = 0x100000;

/// The groups of the positions that a pointer or a reference leads to. No server maps them: their memory is
/// wherever the program's pointer points.
constexpr bool IsBehindPointer(uint32_t nGroup)
{
    return nGroup == BehindPointer || nGroup == BehindReference || nGroup == BitBehindPointer ||
           nGroup == BitBehindReference;
}

} // namespace km::IndexGroup
