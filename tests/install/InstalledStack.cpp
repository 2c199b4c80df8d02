// What a host builds from the installed package alone: a watch server that publishes two variables of its own
// memory, and reads and writes them by handle and from JSON text, as a client's requests would; and the
// module, which loads and, with nothing created, may be unloaded.

#include "Ovx/watch/servers/InterfacePortServer.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/SymbolDescription.h"
#include "os/Memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

using namespace km;

namespace
{

constexpr uint32_t MACHINE_GROUP = 0x4020;

struct Variables
{
    double fSpeed;
    int32_t nCount;
};

/// Maps the variables of one group. Without a router to attach to, its buffers come from the module's heap.
class MachineServer final : public COvxWatchServerInterfacePortR0
{
public:
    explicit MachineServer(Variables& variables)
        : COvxWatchServerInterfacePortR0(851, "Machine", 0), m_variables(variables)
    {
    }

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        if (nGroup != MACHINE_GROUP || nOffset >= sizeof m_variables)
            return nullptr;
        nLength = std::min<uint32_t>(nLength, sizeof m_variables - nOffset);
        return reinterpret_cast<uint8_t*>(&m_variables) + nOffset;
    }

    void* AllocDataBuffer(uint32_t nSize) override { return OsMemAllocate(nSize); }
    void FreeDataBuffer(void* pBuffer) override { OsMemFree(pBuffer); }

private:
    Variables& m_variables;
};

int g_nFailures = 0;

void Expect(bool bHolds, const char* pWhat)
{
    if (!bHolds)
    {
        std::fprintf(stderr, "installed stack: %s\n", pWhat);
        ++g_nFailures;
    }
}

void ExpectServerServes()
{
    Variables variables{.fSpeed = 2.5, .nCount = 7};
    MachineServer server(variables);

    const CElementaryTypeDescription lreal{"LREAL", sizeof(double), DataTypeCode::LREAL};
    const CElementaryTypeDescription dint{"DINT", sizeof(int32_t), DataTypeCode::DINT};
    const CSymbolDescription speed{"Line.", "speed", &lreal, MACHINE_GROUP, offsetof(Variables, fSpeed)};
    const CSymbolDescription count{"Line.", "count", &dint, MACHINE_GROUP, offsetof(Variables, nCount)};
    const CSymbolDescription* const symbols[] = {&speed, &count};
    void* pGroup = nullptr;
    Expect(BuildSymbolBlock(symbols, &pGroup) == S_OK, "the variables cannot be described");
    Expect(server.AddSymbolDataGroup(static_cast<const SymbolBlockHeader*>(pGroup)) == S_OK,
           "the variables cannot be published");

    OvxError error = OvxError::None;
    const SymbolHandle nSpeed = server.GetHandleByName("Line.speed", error);
    Expect(error == OvxError::None, "Line.speed has no handle");

    double fRead = 0;
    uint32_t nLength = sizeof fRead;
    Expect(server.ReadValue(IndexGroup::ValueByHandle, nSpeed, nLength, reinterpret_cast<uint8_t*>(&fRead)) ==
                   OvxError::None &&
               nLength == sizeof fRead && fRead == 2.5,
           "Line.speed does not read 2.5");

    double fWritten = 0;
    Expect(server.JsonToData("-0.125", "LREAL", {reinterpret_cast<uint8_t*>(&fWritten), sizeof fWritten}) ==
               OvxError::None,
           "-0.125 is no LREAL");
    uint8_t bytes[sizeof fWritten];
    std::memcpy(bytes, &fWritten, sizeof bytes);
    Expect(server.WriteValue(IndexGroup::ValueByHandle, nSpeed, bytes) == OvxError::None &&
               variables.fSpeed == -0.125 && variables.nCount == 7,
           "writing Line.speed does not set it alone");

    Expect(server.ReleaseHandle(nSpeed) == OvxError::None, "the handle cannot be released");
    server.ResetSymbolData();
    OsMemFree(pGroup);
}

void ExpectModuleLoads()
{
    void* hModule = dlopen(KMFILTER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    Expect(hModule, "the module does not load");
    if (!hModule)
        return;
    using CanUnloadNow = HRESULT();
    auto* pCanUnloadNow = reinterpret_cast<CanUnloadNow*>(dlsym(hModule, "DllCanUnloadNow"));
    Expect(pCanUnloadNow && pCanUnloadNow() == S_OK, "the module does not let itself be unloaded");
    Expect(dlclose(hModule) == 0, "the module does not unload");
}

} // namespace

int main()
{
    ExpectServerServes();
    ExpectModuleLoads();
    return g_nFailures == 0 ? 0 : 1;
}
