// Each of the eight engines, configured from a fuzzed record and called on fuzzed samples.

#include "Ovx/Bytes.h"
#include "filters/core/IIRCoeffCore.h"
#include "filters/core/IIRSosCore.h"
#include "filters/core/IIRSpecCore.h"
#include "filters/core/LagCore.h"
#include "filters/core/MovAvgCore.h"
#include "filters/core/PTnCore.h"
#include "fuzz/Live.h"
#include "os/Memory.h"

#include <cmath>
#include <vector>

using namespace km;
using namespace km::fuzz;

namespace
{

/// Doubles from the input, as many as it holds up to the count.
std::vector<double> Samples(ByteReader& in, size_t nCount)
{
    std::vector<double> samples;
    while (samples.size() < nCount && in.Rest().size() >= sizeof(double))
        samples.push_back(in.Read<double>());
    return samples;
}

/// The record's bytes come from the input; its arrays are the input's doubles, with their true sizes, and
/// its block is kept small enough for a run to stay fast.
template <class Config>
Config Record(ByteReader& in, std::vector<double>& initValues)
{
    Config config{};
    const Bytes bytes = in.Bytes(std::min(sizeof(Config), in.Rest().size()));
    std::memcpy(&config, bytes.data(), bytes.size());
    config.nSamples %= 64;
    config.nChannels %= 8;
    initValues = Samples(in, in.U8() % 32);
    config.pInitValues = initValues.empty() ? nullptr : initValues.data();
    config.nInitValuesSize = uint32_t(initValues.size() * sizeof(double));
    return config;
}

/// An engine whose buffers the allocator refuses may also throw, as the filter objects expect.
template <class Engine>
bool Configured(Engine& engine, const typename Engine::Config& config)
{
    try
    {
        return Succeeded(engine.Configure(&config));
    }
    catch (const CNoMemoryException&)
    {
        return false;
    }
}

/// Configures the engine and calls it on blocks of the input, with the sizes that the input asks for.
template <class Engine>
void Exercise(Engine& engine, const typename Engine::Config& config, ByteReader& in)
{
    if (!Configured(engine, config))
    {
        Require(!engine.IsConfigured(), "a refused record leaves the engine unconfigured");
        return;
    }
    const size_t nBlock = size_t(config.nSamples) * config.nChannels;
    while (in.Ok() && !in.Rest().empty())
    {
        const uint8_t nCommand = in.U8();
        if (nCommand == 0xFF)
        {
            Require(Succeeded(engine.Reset()), "a configured engine resets");
            continue;
        }
        std::vector<double> block = Samples(in, nBlock);
        block.resize(nBlock);
        // Mostly whole blocks, sometimes a wrong size, which must be refused without a trace.
        const uint32_t nBytes =
            uint32_t((nCommand & 0x80) ? nCommand % 16 * sizeof(double) : block.size() * sizeof(double));
        std::vector<double> out(std::max<size_t>(nBlock, 16));
        engine.Call(block.data(), std::min<uint32_t>(nBytes, block.size() * sizeof(double)), out.data(),
                    uint32_t(out.size() * sizeof(double)));
    }
}

template <class Engine>
void Run(ByteReader& in)
{
    std::vector<double> initValues;
    const typename Engine::Config config = Record<typename Engine::Config>(in, initValues);
    Engine engine;
    Exercise(engine, config, in);
}

void RunCoefficients(ByteReader& in)
{
    std::vector<double> initValues;
    const std::vector<double> a = Samples(in, in.U8() % 24);
    const std::vector<double> b = Samples(in, in.U8() % 24);
    IIRCoeffConfig config = Record<IIRCoeffConfig>(in, initValues);
    config.pCoeffA = a.empty() ? nullptr : a.data();
    config.nCoeffASize = uint32_t(a.size() * sizeof(double));
    config.pCoeffB = b.empty() ? nullptr : b.data();
    config.nCoeffBSize = uint32_t(b.size() * sizeof(double));
    CIIRCoeffCore engine;
    Exercise(engine, config, in);
}

void RunSections(ByteReader& in)
{
    std::vector<double> initValues;
    const std::vector<double> sections = Samples(in, in.U8() % 8 * 6);
    IIRSosConfig config = Record<IIRSosConfig>(in, initValues);
    config.pSections = sections.empty() ? nullptr : sections.data();
    config.nSectionsSize = uint32_t(sections.size() * sizeof(double));
    CIIRSosCore engine;
    Exercise(engine, config, in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Module memory comes from the host's allocator, which counts what is not given back.
    host::Runtime runtime;
    CountInstanceUp(runtime.router.Root());
    {
        ByteReader in(Bytes(pData, nSize));
        switch (in.U8() % 8)
        {
        case 0:
            RunCoefficients(in);
            break;
        case 1:
            RunSections(in);
            break;
        case 2:
            Run<CIIRSpecCore>(in);
            break;
        case 3:
            Run<CMovAvgCore>(in);
            break;
        case 4:
            Run<CPT1Core>(in);
            break;
        case 5:
            Run<CPT2Core>(in);
            break;
        case 6:
            Run<CPT3Core>(in);
            break;
        default:
            Run<CPTnCore>(in);
            break;
        }
    }
    CountInstanceDown();
    Require(runtime.allocator.LiveBlocks() == 0, "every block is freed");
    return 0;
}
