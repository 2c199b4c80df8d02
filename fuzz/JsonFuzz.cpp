// JSON requests to a server with the machine's table: one text in, one answer out.

#include "fuzz/MachineMemory.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace km;
using namespace km::fuzz;

namespace
{

/// Types of the machine that hold no pointer, each with its size: a value read from JSON is then shown
/// without following anything.
constexpr std::pair<std::string_view, uint32_t> PLAIN_TYPES[] = {{"Point", sizeof(machine::Point)},
                                                                 {"Mode", 2},
                                                                 {"LREAL", 8},
                                                                 {"STRING(15)", 16},
                                                                 {"ARRAY [1..5] OF DINT", 20},
                                                                 {"ARRAY [0..2, 0..3] OF INT", 24},
                                                                 {"ARRAY [0..15] OF BIT", 2}};

/// Asks for the length of a text, then for the text with room for its NUL.
template <class Ask>
void AskSized(Ask ask)
{
    uint32_t nLength = 0;
    if (ask(nLength, nullptr) != OvxError::None)
        return;
    std::vector<char> text(nLength + 1, '\x7F');
    uint32_t nRoom = nLength + 1;
    Require(ask(nRoom, text.data()) == OvxError::None, "a text that was sized is written");
    Require(text[nLength] == '\0', "the text ends in a NUL where it was sized to end");
}

/// The text as a value of each plain type, shown again as JSON; and the text as a filter of attributes.
void Convert(MachineServer& server, const std::string& text)
{
    for (const auto& plain : PLAIN_TYPES)
    {
        const std::string_view type = plain.first;
        std::vector<uint8_t> value(plain.second);
        if (server.JsonToData(text.c_str(), type, value) != OvxError::None)
            continue;
        AskSized([&](uint32_t& nLength, char* pBuffer) {
            return server.ValueToJson(type, value, nLength, pBuffer);
        });
    }
    for (const std::string_view type : {"Buffer", "Axis"})
        AskSized([&](uint32_t& nLength, char* pBuffer) {
            return server.DataTypeToJson(type, text, nLength, pBuffer);
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    GuardedMachine memory;
    Live<MachineServer> live{memory.machine};
    Require(live.Download(machine::Table().Download()) == OvxError::None, "the table downloads");

    const std::string request(reinterpret_cast<const char*>(pData), nSize);
    uint32_t nLength = 0;
    const OvxError sizing = live.server.ProcessJsonRequest(request.c_str(), nLength, nullptr);
    if (sizing == OvxError::None)
    {
        // The length that was asked for is that of the text; with room for one more it gets its NUL.
        std::vector<char> answer(nLength + 1, '\x7F');
        uint32_t nRoom = nLength + 1;
        Require(live.server.ProcessJsonRequest(request.c_str(), nRoom, answer.data()) == OvxError::None,
                "a request that was sized is answered");
        Require(nRoom == nLength && answer[nRoom] == '\0',
                "the answer is as long as sized, and ends in a NUL");
    }
    Convert(live.server, request);
    memory.Rewire();
    Require(memory.GuardsHold(), "nothing outside the machine changes");
    return 0;
}
