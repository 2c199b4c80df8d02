// Shows what one read and one store of a symbol version cost when the registry holds the most that peers
// can make it hold: one "SymbolVersion%d" value for each of the 65535 source ports. Both parse the whole
// file; a store also writes it anew and flushes it.

#include "platform/Registry.h"
#include "tests/support/TempRegistry.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace km
{
namespace
{

constexpr std::u16string_view KEY = uR"(SOFTWARE\Dravholt\Kalmora3\System\SymbolVersions)";
constexpr int PORTS = 65535;

std::u16string NameOf(int nPort)
{
    std::u16string name = u"SymbolVersion";
    for (const char c : std::to_string(nPort))
        name += char16_t(c);
    return name;
}

/// A registry with a value for every port, written as a device server leaves it.
struct FullRegistry
{
    FullRegistry()
    {
        std::string content = R"([SOFTWARE\Dravholt\Kalmora3\System\SymbolVersions])"
                              "\n";
        for (int nPort = 1; nPort <= PORTS; ++nPort)
            content += "SymbolVersion" + std::to_string(nPort) + " = 7\n";
        file.Write(content);
    }

    TempRegistry file;
};

void ReadOneVersion(benchmark::State& state)
{
    const FullRegistry registry;
    std::array<uint8_t, 4> value{};
    for (auto _ : state)
        if (!platform::registry::ReadBytes(KEY, NameOf(PORTS / 2), value))
            state.SkipWithError("not read");
}
BENCHMARK(ReadOneVersion)->Unit(benchmark::kMillisecond);

void StoreOneVersion(benchmark::State& state)
{
    const FullRegistry registry;
    uint32_t nVersion = 0;
    for (auto _ : state)
        if (!platform::registry::WriteNumber(KEY, NameOf(PORTS / 2), ++nVersion, platform::Flush::Yes))
            state.SkipWithError("not stored");
}
BENCHMARK(StoreOneVersion)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace km
