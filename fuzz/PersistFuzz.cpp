// Saved types and saved values from a damaged stream, restored into the machine's table.

#include "fuzz/MachineMemory.h"
#include "fuzz/MemoryStream.h"

using namespace km;
using namespace km::fuzz;

namespace
{

/// The machine's table with its variables of elementary types and its points kept. Those hold no pointers,
/// which a restore would leave pointing anywhere.
table::Table PersistentTable()
{
    table::Table kept = machine::Table();
    for (table::Symbol& symbol : kept.symbols)
        if (symbol.nCode != table::OTHER_TYPE || symbol.type == "Point")
            symbol.nFlags |= 0x1;
    for (table::Type& type : kept.types)
        if (type.name == "Point")
        {
            type.nFlags |= 0x200100; // Kept, and marked to be saved with the values.
            for (table::Type& member : type.members)
                member.nFlags |= 0x100;
        }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    GuardedMachine memory;
    Live<MachineServer> live{memory.machine};
    Require(live.Download(PersistentTable().Download()) == OvxError::None, "the table downloads");

    // The first byte says where the saved types end and the saved values begin.
    ByteReader in(Bytes(pData, nSize));
    const Bytes types = in.Bytes(std::min<size_t>(size_t(in.U8()) * 8, in.Rest().size()));
    MemoryStream typeStream(types);
    MemoryStream valueStream(in.Rest());

    std::unique_ptr<SymbolDataBlock> pOld;
    {
        CBufferedArchive archive(&typeStream, ARCHIVE_LOADING, 16);
        if (!live.server.LoadSymbolData(archive, pOld))
            Require(!pOld, "a refused stream keeps nothing");
    }
    {
        uint8_t nResult = 0;
        CBufferedArchive archive(&valueStream, ARCHIVE_LOADING, 16);
        live.server.RestorePersistentDataFromStream(archive, nResult, pOld.get());
    }
    live.server.FreeSymbolData(pOld);
    Require(typeStream.nReferences == 0 && valueStream.nReferences == 0, "the streams are released");
    memory.Rewire();
    Require(memory.GuardsHold(), "nothing outside the machine changes");
    return 0;
}
