#include "Ovx/Archive.h"

#include "support/Connected.h"

#include <string>
#include <vector>

namespace km
{
namespace
{

using namespace std::literals;

/// Is its own stream, which delivers three bytes at a time.
struct ArchiveTest : Connected, IArchiveStream
{
    ~ArchiveTest() override { EXPECT_EQ(nReferences, 0u); }

    uint32_t AddRef() override { return ++nReferences; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_NOTIMPL; }
    uint32_t Release() override { return --nReferences; }
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused4() override { return E_NOTIMPL; }

    HRESULT Write(uint32_t, const void* pData, uint32_t nLength) override
    {
        chunks.emplace_back(static_cast<const char*>(pData), nLength);
        return result;
    }

    HRESULT Read(uint32_t, void* pBuffer, uint32_t* pLength) override
    {
        if (Failed(result))
            return result;
        *pLength = uint32_t(input.copy(static_cast<char*>(pBuffer), std::min(*pLength, 3u)));
        input.remove_prefix(*pLength);
        return S_OK;
    }

    uint32_t nReferences = 0;
    HRESULT result = S_OK;
    std::string_view input;
    std::vector<std::string> chunks;
};

TEST_F(ArchiveTest, StoresInChunksAndFlushesAtTheEnd)
{
    for (const uint32_t nMode : {ARCHIVE_STORING, ARCHIVE_STORING | ARCHIVE_NO_FINAL_FLUSH})
    {
        CBufferedArchive archive(this, nMode, 6);
        CSerializableValue{.dataWord = 7}.Serialize(archive);
    }
    EXPECT_EQ(chunks, (std::vector{"\1\0\0\0\7\0"s, "\0\0"s, "\1\0\0\0\7\0"s}));
}

TEST_F(ArchiveTest, LoadsAcrossShortReadsUntilTheDataEnds)
{
    input = "\2..\x0B\0\0\0payloadend"sv;
    CBufferedArchive archive(this, ARCHIVE_LOADING, 4);
    bool bFlag = false;
    archive >> bFlag;
    EXPECT_TRUE(bFlag);
    archive.Read(nullptr, 2);
    uint32_t nLength = 0;
    ASSERT_TRUE(archive.PeekBytes(&nLength, sizeof(nLength)));
    EXPECT_EQ(TextOf(archive.ReadDirect(nLength).value()), "\x0B\0\0\0payload"sv);
    archive >> nLength;
    EXPECT_EQ(nLength, 11u);
    EXPECT_EQ(archive.GetError(), OvxError::NotFound);
}

TEST_F(ArchiveTest, AFalseLengthCostsNoMemory)
{
    input = "short";
    CBufferedArchive archive(this, ARCHIVE_LOADING, 16);
    runtime.allocator.FailFrom();
    EXPECT_FALSE(archive.ReadDirect(UINT32_MAX));
    EXPECT_EQ(archive.GetError(), OvxError::NotFound);
}

TEST_F(ArchiveTest, KeepsTheFirstError)
{
    input = "data";
    CBufferedArchive archive(this, ARCHIVE_LOADING, 16);
    for (const HRESULT hr : {ToHResult(OvxError::Timeout), S_OK})
    {
        result = hr;
        EXPECT_FALSE(archive.EnsureReadable(2));
        EXPECT_EQ(archive.GetError(), OvxError::Timeout);
    }
}

TEST_F(ArchiveTest, FailsWithoutABuffer)
{
    runtime.allocator.FailOnce();
    EXPECT_EQ((CBufferedArchive(this, ARCHIVE_STORING, 16) << 1.0).GetError(), OvxError::NoMemory);
    EXPECT_TRUE(chunks.empty());
}

} // namespace
} // namespace km
