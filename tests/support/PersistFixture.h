#pragma once

#include "Ovx/watch/servers/InterfacePortServer.h"
#include "host/ClientPort.h"
#include "support/Connected.h"
#include "support/FileStream.h"
#include "support/TableBuilder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace km
{

constexpr uint32_t BYTES = 0x4020; ///< The memory of `PersistServer`, by byte.
constexpr uint32_t BITS = 0x4021;  ///< The same memory, by bit.

/// A record as the format lays it out: name with NUL padded to 4, value padded to 4.
inline table::Blob Record(uint16_t nFlags, const std::string& name, uint32_t nDataSize,
                          const table::Blob& value = {})
{
    const bool bNode = (nFlags & 0x8000) != 0;
    const size_t nNameArea = (name.size() + 4) / 4 * 4;
    const size_t nDataArea = bNode ? 0 : nDataSize == 0 ? 4 : (nDataSize + 3) / 4 * 4;
    table::Blob out;
    out.U32(12 + nNameArea + nDataArea).U32(nDataSize).U16(nFlags).U16(name.size());
    out.Append(name).Zeros(nNameArea - name.size()).Append(value).Zeros(nDataArea - value.size());
    return out;
}

inline table::Blob Node(uint16_t nLevel, const std::string& name)
{
    return Record(0x8000 | nLevel, name, 0);
}

/// Keeps the texts that are logged, put together as a logger would.
struct TextSink : IOvxLogSink
{
    OvxError WriteLogRecord(COvxLogRecord& record) override
    {
        classes.push_back(record.GetHeader().logClass);
        // The format, then the arguments: a text and an integer at most.
        const char* pFormat = reinterpret_cast<const char*>(record.GetArgStart());
        const char* pText = pFormat + std::strlen(pFormat) + 1;
        int32_t nNumber = 0;
        if (std::string_view(record.GetArgTypes()) == "%s%s%d")
            std::memcpy(&nNumber, pText + std::strlen(pText) + 1, sizeof(nNumber));
        std::array<char, 600> text{};
        std::snprintf(text.data(), text.size(), pFormat, pText, nNumber);
        texts.emplace_back(text.data());
        return OvxError::None;
    }
    const char* GetDeviceName() override { return "Test"; }

    std::vector<std::string> texts;
    std::vector<uint32_t> classes;
};

/// A watch server over 64 bytes of memory, which it may map elsewhere or not at all.
class PersistServer : public COvxWatchServerInterfacePortR0
{
public:
    static constexpr uint16_t PORT = 852;

    PersistServer() : COvxWatchServerInterfacePortR0(PORT, "Persist", 0) {}

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        const uint32_t nByte = nGroup == BITS ? nOffset / 8 : nOffset;
        if ((nGroup != BYTES && nGroup != BITS) || nByte >= memory.size() || !pMapped)
            return nullptr;
        nLength = std::min<uint32_t>(nLength, memory.size() - nByte);
        return &(*pMapped)[nByte];
    }

    IOvxLogSink* GetLogger() override { return &sink; }
    void Lock() override { ++nLockDepth; }

    // Each lookup of a path or a type is counted.
    SymbolHandle GetHandleByName(std::string_view path, OvxError& error, SymbolDataBlock* pBlock = nullptr,
                                 const DynamicSymbolRecord* pOldRecord = nullptr,
                                 bool bNoSharing = false) override
    {
        ++nLookups;
        return COvxWatchServerInterfacePortR0::GetHandleByName(path, error, pBlock, pOldRecord, bNoSharing);
    }
    const TypeDescriptor* FindDataType(std::string_view name, const SymbolTable* pTable = nullptr) override
    {
        ++nLookups;
        return COvxWatchServerInterfacePortR0::FindDataType(name, pTable);
    }

    void Unlock() override { --nLockDepth; }

    template <class T>
    T Get(uint32_t nOffset) const
    {
        T value{};
        std::memcpy(&value, &memory[nOffset], sizeof(T));
        return value;
    }

    template <class T>
    void Set(uint32_t nOffset, T value)
    {
        std::memcpy(&memory[nOffset], &value, sizeof(T));
    }

    std::array<uint8_t, 64> memory{};
    std::array<uint8_t, 64>* pMapped = &memory;
    TextSink sink;
    int nLockDepth = 0;
    uint64_t nLookups = 0;
};

/// One server at a time on the router, and a file to save to.
struct PersistFixture : Connected
{
    PersistFixture() { NewServer(); }

    ~PersistFixture() override
    {
        EndServer();
        EXPECT_EQ(file.nReferences, 0u);
    }

    /// The one before is gone, with its memory.
    PersistServer& NewServer()
    {
        EndServer();
        server.emplace();
        EXPECT_EQ(server->Port().Attach(&runtime.objectServer), S_OK);
        return *server;
    }

    void EndServer()
    {
        if (!server)
            return;
        EXPECT_EQ(server->nLockDepth, 0);
        server->ResetSymbolData();
        server->Port().Detach();
        server.reset();
    }

    OvxError Download(const table::Table& table)
    {
        const NqlAddr target{client.Address().netId, PersistServer::PORT};
        return client.Write(target, 0xF00D, 0, table.Download()).result;
    }

    /// Copies the values and saves them, with the marked types behind them in a file of their own.
    void Save()
    {
        ASSERT_EQ(server->CopyPersistentData(0, nullptr, nullptr, nullptr), OvxError::None);
        CBufferedArchive archive(&file, ARCHIVE_STORING, 64);
        EXPECT_EQ(server->SavePersistentData(archive), OvxError::None);
        CBufferedArchive typeArchive(&typeFile, ARCHIVE_STORING, 64);
        EXPECT_EQ(server->SaveMarkedDataTypes(typeArchive), OvxError::None);
    }

    /// The result of restoring the file, with the saved types or without.
    uint8_t Restore(bool bWithOldTypes)
    {
        std::unique_ptr<SymbolDataBlock> pOld;
        if (bWithOldTypes)
        {
            CBufferedArchive typeArchive(&typeFile, ARCHIVE_LOADING, 16);
            EXPECT_TRUE(server->LoadSymbolData(typeArchive, pOld));
        }
        file.Rewind();
        typeFile.Rewind();
        uint8_t nResult = 0xFF;
        {
            CBufferedArchive archive(&file, ARCHIVE_LOADING, 16);
            EXPECT_EQ(server->RestorePersistentDataFromStream(archive, nResult, pOld.get()), OvxError::None);
        }
        file.Rewind();
        server->FreeSymbolData(pOld);
        return nResult;
    }

    FileStream file{"km-persist-data"};
    FileStream typeFile{"km-persist-types"};
    std::optional<PersistServer> server;
    host::ClientPort client{runtime.router};
};

} // namespace km
