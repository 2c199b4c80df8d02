// JSON requests to a server with the machine's table: one text in, one answer out.

#include "fuzz/MachineMemory.h"

#include <string>
#include <vector>

using namespace km;
using namespace km::fuzz;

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
    memory.Rewire();
    Require(memory.GuardsHold(), "nothing outside the machine changes");
    return 0;
}
