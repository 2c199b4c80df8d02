#include "Ovx/watch/symbols/IecTypes.h"

#include <charconv>

namespace km
{
namespace
{

struct IecType
{
    std::string_view name;
    uint32_t nSize; ///< Of one character, for a string.
    DataTypeCode code;
};

using enum DataTypeCode;

constexpr IecType NUMBER_TYPES[] = {
    {"BOOL", 1, BOOL},   {"BYTE", 1, USINT}, {"USINT", 1, USINT}, {"SINT", 1, SINT},
    {"WORD", 2, UINT},   {"UINT", 2, UINT},  {"INT", 2, INT},     {"DWORD", 4, UDINT},
    {"UDINT", 4, UDINT}, {"DINT", 4, DINT},  {"REAL", 4, REAL},   {"LWORD", 8, ULINT},
    {"ULINT", 8, ULINT}, {"LINT", 8, LINT},  {"LREAL", 8, LREAL}, {"LTIME", 8, Other},
};
constexpr IecType STRING_TYPES[] = {{"STRING", 1, STRING}, {"WSTRING", 2, WSTRING}};

constexpr uint32_t UNKNOWN_SIZE = 4;
constexpr int32_t DEFAULT_STRING_LENGTH = 80;

/// `suffix` is what follows the word STRING or WSTRING.
uint32_t StringSize(std::string_view suffix, uint32_t nCharacterSize)
{
    int32_t nLength = suffix.empty() ? DEFAULT_STRING_LENGTH : -1;
    if (suffix.starts_with('('))
    {
        suffix.remove_prefix(std::min(suffix.find_first_not_of(" +", 1), suffix.size()));
        std::from_chars(suffix.data(), suffix.data() + suffix.size(), nLength);
    }
    return nLength >= 0 && nLength < INT32_MAX ? uint32_t(nLength + 1) * nCharacterSize : UNKNOWN_SIZE;
}

IecType Describe(std::string_view name)
{
    for (const IecType& type : NUMBER_TYPES)
        if (name == type.name)
            return type;
    for (const IecType& type : STRING_TYPES)
        if (name.starts_with(type.name))
            return {name, StringSize(name.substr(type.name.size()), type.nSize), type.code};
    return {name, NamesPointerOrReference(name) ? uint32_t(sizeof(void*)) : UNKNOWN_SIZE, Other};
}

} // namespace

uint32_t GetIecTypeSize(std::string_view name)
{
    return Describe(name).nSize;
}

DataTypeCode GetIecTypeId(std::string_view name)
{
    return Describe(name).code;
}

} // namespace km
