#include "platform/RegistryStore.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace km::platform
{
namespace
{

using Kind = RegistryLine::Kind;

constexpr char SEPARATOR = '\\';
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool SameName(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase(a, b);
}

bool IsValidPath(std::string_view key)
{
    return !key.starts_with(SEPARATOR) && !key.ends_with(SEPARATOR) && key.find(R"(\\)") == key.npos;
}

/// What follows `key` in `path`: empty for the key itself, nothing for a path that does not lead through it.
std::optional<std::string_view> PathBelow(std::string_view key, std::string_view path)
{
    if (key.empty())
        return path;
    if (SameName(key, path))
        return "";
    if (path.size() > key.size() && path[key.size()] == SEPARATOR &&
        SameName(key, path.substr(0, key.size())))
        return path.substr(key.size() + 1);
    return std::nullopt;
}

/// Where a value stands: its key and its name, which compare without regard to ASCII case.
struct Place
{
    std::string_view key;
    std::string_view name;

    friend bool operator==(const Place& a, const Place& b)
    {
        return SameName(a.key, b.key) && SameName(a.name, b.name);
    }
};

/// FNV-1a over the folded characters of both names, each followed by its length, so that names of the
/// same text in other case meet and a split at another point does not.
struct PlaceHash
{
    size_t operator()(const Place& place) const
    {
        uint64_t nHash = 14695981039346656037U;
        const auto add = [&](uint64_t nByte) { nHash = (nHash ^ nByte) * 1099511628211U; };
        for (const std::string_view text : {place.key, place.name})
        {
            for (const char c : text)
                add(uint8_t(FoldAscii(c)));
            add(text.size());
        }
        return size_t(nHash);
    }
};

/// A key may be listed more than once, so all sections are searched.
template <class Sections>
auto FindValueLine(Sections& sections, std::string_view key, std::string_view name)
    -> decltype(sections.front().lines.data())
{
    for (auto& section : sections)
    {
        if (!SameName(section.key, key))
            continue;
        for (auto& line : section.lines)
            if (line.kind == Kind::Value && SameName(line.name, name))
                return &line;
    }
    return nullptr;
}

} // namespace

std::optional<RegistryStore> RegistryStore::Parse(std::string_view content)
{
    if (content.starts_with(BYTE_ORDER_MARK))
        content.remove_prefix(BYTE_ORDER_MARK.size());

    RegistryStore store;
    size_t nValues = 0;
    while (!content.empty())
    {
        const std::string_view text = content.substr(0, content.find('\n'));
        std::optional<RegistryLine> line = RegistryLine::Parse(text);
        if (!line)
            return std::nullopt;
        nValues += line->kind == Kind::Value;
        if (!store.Append(std::move(*line)))
            return std::nullopt;
        content.remove_prefix(std::min(text.size() + 1, content.size()));
    }

    // A value given twice, under one listing of its key or two, is found in one pass, once the lines stand
    // still so that the places may point into them.
    std::unordered_set<Place, PlaceHash> places;
    places.reserve(nValues);
    for (const Section& section : store.m_sections)
        for (const RegistryLine& line : section.lines)
            if (line.kind == Kind::Value && !places.insert({section.key, line.name}).second)
                return std::nullopt;
    return store;
}

std::string RegistryStore::Format() const
{
    std::string content;
    for (const Section& section : m_sections)
        for (const RegistryLine& line : section.lines)
            content.append(line.text).push_back('\n');
    return content;
}

bool RegistryStore::HasKey(std::string_view key) const
{
    return std::ranges::any_of(
        m_sections, [key](const Section& section) { return PathBelow(key, section.key).has_value(); });
}

std::vector<std::string> RegistryStore::SubKeys(std::string_view key) const
{
    std::map<std::string, std::string_view> byFoldedName;
    for (const Section& section : m_sections)
    {
        const std::string_view below = PathBelow(key, section.key).value_or("");
        const std::string_view name = below.substr(0, below.find(SEPARATOR));
        std::string folded(name);
        std::ranges::transform(folded, folded.begin(), FoldAscii);
        if (!name.empty())
            byFoldedName.emplace(folded, name);
    }

    std::vector<std::string> names;
    names.reserve(byFoldedName.size());
    for (const auto& entry : byFoldedName)
        names.emplace_back(entry.second);
    return names;
}

std::optional<std::vector<uint8_t>> RegistryStore::FindValue(std::string_view key,
                                                             std::string_view name) const
{
    const RegistryLine* pLine = FindValueLine(m_sections, key, name);
    return pLine ? std::optional(pLine->data) : std::nullopt;
}

bool RegistryStore::AddKey(std::string_view key)
{
    if (FindSection(key))
        return true;
    if (!IsValidPath(key))
        return false;
    if (std::vector<RegistryLine>& last = m_sections.back().lines; !last.empty() && !last.back().text.empty())
        last.emplace_back();
    return Append({Kind::Key, RegistryLine::FormatKey(key), std::string(key), {}});
}

bool RegistryStore::SetValue(std::string_view key, std::string_view valueLine)
{
    std::optional<RegistryLine> line = RegistryLine::Parse(valueLine);
    if (!line || !HasKey(key) || !AddKey(key))
        return false;

    if (RegistryLine* pOld = FindValueLine(m_sections, key, line->name))
    {
        *pOld = std::move(*line);
        return true;
    }
    // The remarks at a section's end introduce the next key, so the value goes before them.
    std::vector<RegistryLine>& lines = FindSection(key)->lines;
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const RegistryLine& other) { return other.kind != Kind::Remark; });
    lines.insert(last.base(), std::move(*line));
    return true;
}

bool RegistryStore::Append(RegistryLine line)
{
    if (line.kind == Kind::Key && !IsValidPath(line.name))
        return false;

    if (line.kind == Kind::Key)
        m_sections.push_back({line.name, {}});
    m_sections.back().lines.push_back(std::move(line));
    return true;
}

RegistryStore::Section* RegistryStore::FindSection(std::string_view key)
{
    const auto found = std::ranges::find_if(
        m_sections, [key](const Section& section) { return SameName(section.key, key); });
    return found != m_sections.end() ? &*found : nullptr;
}

} // namespace km::platform
