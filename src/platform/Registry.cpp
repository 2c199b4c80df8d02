#include "platform/Registry.h"

#include "platform/RegistryStore.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

// Inside this file, whatever puts the store out of reach is thrown; `Read` and `Change` catch it.
namespace km::platform::registry
{
namespace
{

namespace fs = std::filesystem;

template <class T>
T Require(std::optional<T> value)
{
    if (!value)
        throw std::runtime_error("registry");
    return std::move(*value);
}

std::optional<fs::path> PathFromEnvironment(const char* pVariable)
{
    const char* pValue = std::getenv(pVariable);
    return pValue && *pValue ? std::optional<fs::path>(pValue) : std::nullopt;
}

fs::path StateDirectory()
{
    const std::optional<fs::path> state = PathFromEnvironment("XDG_STATE_HOME");
    return state && state->is_absolute() ? *state : Require(PathFromEnvironment("HOME")) / ".local/state";
}

/// Links are resolved, so that a replacement takes the place of the file and not of a link to it.
fs::path StorePath()
{
    const std::optional<fs::path> chosen = PathFromEnvironment("KALMORA_REGISTRY");
    return fs::weakly_canonical(fs::absolute(chosen ? *chosen : StateDirectory() / "kalmora/registry.ini"));
}

RegistryStore Load(const fs::path& path)
{
    return Require(RegistryStore::Parse(Require(ReadWholeFile(path))));
}

std::string Narrow(std::u16string_view name)
{
    std::string narrow(Require(AnsiLength(name)), '\0');
    WideToAnsi(name, narrow);
    return narrow;
}

template <class T>
std::optional<size_t> CopyOut(std::span<const T> items, std::span<T> out)
{
    if (items.size() > out.size())
        return std::nullopt;
    std::ranges::copy(items, out.begin());
    return items.size();
}

/// Readers need no lock, as the file is only ever replaced whole.
template <class Reader>
std::invoke_result_t<Reader, RegistryStore> Read(Reader read) noexcept
try
{
    return read(Load(StorePath()));
}
catch (const std::exception&)
{
    return {};
}

template <class Changer>
bool Change(Flush flush, Changer change) noexcept
try
{
    // A trial first: a change that is refused leaves no folder and no lock file behind.
    const fs::path path = StorePath();
    RegistryStore store = Load(path);
    if (!change(store))
        return false;

    fs::create_directories(path.parent_path());
    const WriterLock lock(path);
    store = Load(path);
    return lock.IsHeld() && change(store) && ReplaceFile(path, store.Format(), flush);
}
catch (const std::exception&)
{
    return false;
}

template <class Data>
bool Write(std::u16string_view key, std::u16string_view name, Data data, Flush flush) noexcept
{
    return Change(flush, [&](RegistryStore& store) {
        return store.SetValue(Narrow(key), RegistryLine::FormatValue(Narrow(name), data));
    });
}

} // namespace

bool KeyExists(std::u16string_view key) noexcept
{
    return Read([&](const RegistryStore& store) { return store.HasKey(Narrow(key)); });
}

bool CreateKey(std::u16string_view key) noexcept
{
    return KeyExists(key) ||
           Change(Flush::No, [&](RegistryStore& store) { return store.AddKey(Narrow(key)); });
}

std::optional<size_t> ReadSubKeyName(std::u16string_view key, size_t nIndex, std::span<char16_t> out) noexcept
{
    return Read([&](const RegistryStore& store) {
        const std::vector<std::string> names = store.SubKeys(Narrow(key));
        const bool bFits = nIndex < names.size() && Require(WideLength(names[nIndex])) <= out.size();
        return bFits ? AnsiToWide(names[nIndex], out) : std::nullopt;
    });
}

std::optional<size_t> ReadBytes(std::u16string_view key, std::u16string_view name,
                                std::span<uint8_t> out) noexcept
{
    return Read([&](const RegistryStore& store) {
        const auto data = store.FindValue(Narrow(key), Narrow(name));
        return data ? CopyOut<uint8_t>(*data, out) : std::nullopt;
    });
}

std::optional<size_t> ReadText(std::u16string_view key, std::u16string_view name,
                               std::span<char16_t> out) noexcept
{
    return Read([&](const RegistryStore& store) -> std::optional<size_t> {
        const auto data = store.FindValue(Narrow(key), Narrow(name));
        if (!data)
            return std::nullopt;
        std::u16string text(data->size() / sizeof(char16_t), u'\0');
        std::copy_n(data->begin(), text.size() * sizeof(char16_t), reinterpret_cast<uint8_t*>(text.data()));
        return CopyOut<char16_t>(text.substr(0, text.find(u'\0')), out);
    });
}

bool WriteNumber(std::u16string_view key, std::u16string_view name, uint32_t nValue, Flush flush) noexcept
{
    return Write(key, name, nValue, flush);
}

bool WriteBytes(std::u16string_view key, std::u16string_view name, std::span<const uint8_t> data) noexcept
{
    return Write(key, name, data, Flush::No);
}

} // namespace km::platform::registry
