#pragma once

#include "kmfilter/ArchiveStream.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace km
{

/// An archive stream over a file of its own, which is removed at the end. It hands out at most `nChunk`
/// bytes per read, so that archives refill often.
class FileStream : public IArchiveStream
{
public:
    explicit FileStream(std::string name, uint32_t nChunk = 7)
        : m_path(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))),
          m_nChunk(nChunk)
    {
    }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream()
    {
        Close();
        std::filesystem::remove(m_path);
    }

    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override { return --nReferences; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_NOTIMPL; }
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused4() override { return E_NOTIMPL; }

    HRESULT Write(uint32_t, const void* pData, uint32_t nLength) override
    {
        Open("ab");
        return std::fwrite(pData, 1, nLength, m_pFile) == nLength ? S_OK : E_FAIL;
    }

    HRESULT Read(uint32_t, void* pBuffer, uint32_t* pLength) override
    {
        Open("rb");
        *pLength = uint32_t(std::fread(pBuffer, 1, std::min(*pLength, m_nChunk), m_pFile));
        return S_OK;
    }

    /// Ends what was written, and starts the next read at the beginning.
    void Rewind() { Close(); }

    std::vector<uint8_t> Contents()
    {
        Close();
        std::vector<uint8_t> bytes(std::filesystem::file_size(m_path));
        std::FILE* pFile = std::fopen(m_path.c_str(), "rb");
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), pFile));
        std::fclose(pFile);
        return bytes;
    }

    /// Replaces the file by these bytes.
    void Replace(const std::vector<uint8_t>& bytes)
    {
        Close();
        std::FILE* pFile = std::fopen(m_path.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    }

    uint32_t nReferences = 0;

private:
    void Open(const char* pMode)
    {
        if (m_pFile && m_mode == pMode)
            return;
        Close();
        m_pFile = std::fopen(m_path.c_str(), pMode);
        m_mode = pMode;
    }

    void Close()
    {
        if (m_pFile)
            std::fclose(m_pFile);
        m_pFile = nullptr;
    }

    std::filesystem::path m_path;
    uint32_t m_nChunk;
    std::FILE* m_pFile = nullptr;
    std::string m_mode;
};

} // namespace km
