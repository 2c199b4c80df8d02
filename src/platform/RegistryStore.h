#pragma once

#include "platform/RegistryLine.h"

namespace km::platform
{

/// The registry's file in memory. A change leaves every other line, comments included, as it was. Names
/// compare without regard to the case of ASCII letters. Its functions may throw `std::bad_alloc`.
class RegistryStore
{
public:
    /// Nothing when the file is damaged.
    static std::optional<RegistryStore> Parse(std::string_view content);
    std::string Format() const;

    /// A key exists when it, or a key below it, is listed. The root, with the empty path, always does.
    bool HasKey(std::string_view key) const;
    /// The names directly below the key, in alphabetical order.
    std::vector<std::string> SubKeys(std::string_view key) const;
    std::optional<std::vector<uint8_t>> FindValue(std::string_view key, std::string_view name) const;

    /// Lists the key unless it is listed. False for a path with an empty name in it.
    bool AddKey(std::string_view key);
    /// Adds the value that the line holds, or replaces the one of its name. False when there is no such key.
    bool SetValue(std::string_view key, std::string_view valueLine);

private:
    /// A key's line and the lines up to the next key. The first section is the root's and has no such line.
    struct Section
    {
        std::string key;
        std::vector<RegistryLine> lines;
    };

    /// False for a key with a malformed path. A value given twice is for the parser to find.
    bool Append(RegistryLine line);
    Section* FindSection(std::string_view key);

    std::vector<Section> m_sections{1};
};

} // namespace km::platform
