// A downloaded table that is then used: paths, reads and writes by name, uploads and a save.
//
// The table may describe pointers anywhere in the memory, so every pointer-sized word of it points back
// into the memory; it is set so again before each request. Calls would jump to what such a word names, so
// this target makes none: it leaves method calls to the one with the machine's table.

#include "fuzz/Live.h"
#include "fuzz/MemoryStream.h"

#include <array>
#include <string_view>
#include <vector>

using namespace km;
using namespace km::fuzz;

namespace
{

struct Arena
{
    void Refill()
    {
        for (uint8_t*& pWord : words)
            pWord = reinterpret_cast<uint8_t*>(words.data());
    }

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }

    std::array<uint8_t*, 512> words{};
};

/// Requests that take a path, by index group, each with the length of what it answers.
constexpr std::pair<uint32_t, uint32_t> PATH_REQUESTS[] = {
    {0xF003, 4}, {0xF004, 64}, {0xF007, 4}, {0xF009, 1024}, {0xF011, 1024}, {0xF014, 4}, {0xF016, 4}};

/// A pick from this on asks the server's questions of the path, as code of the host may, instead of a
/// request.
constexpr uint8_t QUESTIONS = 0xF0;

/// Asks for the length of an answer, then for the answer in that room, which it must fill.
template <class Ask>
void AskSized(Ask ask)
{
    uint32_t nLength = 0;
    if (ask(nLength, nullptr) != OvxError::None)
        return;
    std::vector<uint8_t> answer(nLength);
    uint32_t nRoom = nLength;
    Require(ask(nRoom, answer.data()) == OvxError::None && nRoom == nLength,
            "a question that was sized is answered in that length");
}

/// The description of the path and the name of its type; then the member at an address that the path's first
/// bytes give.
void AskAbout(MemoryServer& server, Bytes path)
{
    const std::string_view text(reinterpret_cast<const char*>(path.data()), path.size());
    AskSized([&](uint32_t& nLength, uint8_t* pBuffer) {
        return server.BuildSymbolDescriptor(text, nLength, pBuffer);
    });
    AskSized([&](uint32_t& nLength, uint8_t* pBuffer) {
        return server.GetTypeNameOfSymbol(text, nLength, reinterpret_cast<char*>(pBuffer));
    });
    ByteReader address(path);
    const VariableAddress place{address.U32(), address.U32(), address.U32()};
    server.FindSubItemByOffsetAndSize(place, false);
    server.FindSubItemByOffsetAndSize(place, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Arena arena;
    arena.Refill();
    Live<MemoryServer> live{arena.Bytes(), uint32_t(sizeof(arena.words))};

    // The first two bytes give the length of the table; the rest are paths, each behind its length.
    ByteReader in(Bytes(pData, nSize));
    const Bytes table = in.Bytes(std::min<size_t>(in.U16(), in.Rest().size()));
    if (live.Download(table) != OvxError::None)
        return 0;

    for (const uint32_t nGroup : {0xF00Bu, 0xF00Cu, 0xF00Eu, 0xF00Fu, 0xF008u})
        live.Exchange(OvxCommand::Read, table::Blob().U32(nGroup).U32(0).U32(0x10000));
    while (in.Ok() && !in.Rest().empty())
    {
        const uint8_t nPick = in.U8();
        const auto [nGroup, nLength] = PATH_REQUESTS[nPick % std::size(PATH_REQUESTS)];
        const Bytes path = in.Bytes(std::min<size_t>(in.U8(), in.Rest().size()));
        arena.Refill();
        if (nPick >= QUESTIONS)
        {
            AskAbout(live.server, path);
            continue;
        }
        live.Exchange(OvxCommand::ReadWrite,
                      table::Blob().U32(nGroup).U32(0).U32(nLength).U32(path.size()).Append(path));
    }

    arena.Refill();
    if (live.server.CopyPersistentData(0, nullptr, nullptr, nullptr) == OvxError::None)
    {
        MemoryStream stream({});
        CBufferedArchive archive(&stream, ARCHIVE_STORING, 64);
        live.server.SavePersistentData(archive);
        live.server.SaveMarkedDataTypes(archive);
    }
    return 0;
}
