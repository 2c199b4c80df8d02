#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/ArchiveStream.h"
#include "os/InterfaceHolder.h"
#include "os/Memory.h"

#include <optional>

namespace km
{

constexpr uint32_t ARCHIVE_STORING = 0x1;
constexpr uint32_t ARCHIVE_LOADING = 0x2;
constexpr uint32_t ARCHIVE_NO_FINAL_FLUSH = 0x4;

template <class T>
concept ArchiveValue = std::is_arithmetic_v<T>;

/// Stores or loads values as their raw bytes, one after the other, through a buffer. The first error
/// stays, and from then on nothing is read or written: check `GetError` after a sequence.
class CArchive
{
public:
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    virtual ~CArchive() = default;

    template <ArchiveValue T>
    CArchive& operator<<(T value)
    {
        Write(&value, sizeof(T));
        return *this;
    }

    /// The variable changes only when all its bytes could be read.
    template <ArchiveValue T>
    CArchive& operator>>(T& value)
    {
        // Not every byte is a valid bool.
        std::conditional_t<std::is_same_v<T, bool>, uint8_t, T> raw{};
        Read(&raw, sizeof(raw));
        if (!Failed(m_error))
            value = T(raw);
        return *this;
    }

    /// A null destination skips the bytes. `InvalidState` unless the archive is loading.
    void Read(void* pDestination, size_t nLength);
    /// `InvalidState` unless the archive is storing.
    void Write(const void* pSource, size_t nLength);

    virtual void Flush() = 0;
    virtual void Refill() = 0;

    bool IsStoring() const { return (m_nMode & ARCHIVE_STORING) != 0; }
    bool IsLoading() const { return (m_nMode & ARCHIVE_LOADING) != 0; }
    /// `NotFound` after the end of the data, `NoMemory` without a buffer, else the stream's failure.
    OvxError GetError() const { return m_error; }
    uint8_t* GetBuffer() const { return m_buffer.data(); }
    size_t GetBufferOffset() const { return m_nPos; }
    bool IsBufferDrained() const { return m_nPos == (IsLoading() ? m_nLimit : 0); }

protected:
    explicit CArchive(uint32_t nMode) : m_nMode(nMode) {}

    /// Each makes progress or sets an error.
    virtual void OnReadShortage() = 0;
    virtual void OnWriteOverflow() = 0;

    /// The bytes not yet read when loading, the free room when storing.
    MutableBytes Rest() const { return m_buffer.subspan(m_nPos, m_nLimit - m_nPos); }
    /// Keeps an earlier error.
    void SetError(OvxError error);

    const uint32_t m_nMode;
    MutableBytes m_buffer;
    size_t m_nPos = 0;
    size_t m_nLimit = 0;

private:
    MutableBytes Take(size_t nAtMost);

    OvxError m_error = OvxError::None;
};

/// An archive over a stream. It owns its buffer and holds a reference to the stream.
class CBufferedArchive : public CArchive
{
public:
    CBufferedArchive(IArchiveStream* pStream, uint32_t nMode, uint32_t nBufferSize)
        : CBufferedArchive(pStream, 0, nMode, nBufferSize)
    {
    }
    CBufferedArchive(IArchiveStream* pStream, uint32_t nStreamId, uint32_t nMode, uint32_t nBufferSize);
    /// Flushes, unless told not to. To learn whether the last chunk arrived, call `Flush` yourself.
    ~CBufferedArchive() override;

    /// Without a stream the buffered bytes are dropped.
    void Flush() override;
    /// Asks the stream once for as much as there is room for.
    void Refill() override;

    /// Enlarges the buffer of a loading archive, keeping what is unread.
    bool Grow(uint32_t nSize);
    /// Gets the next bytes into the buffer in one piece. The buffer grows only as data arrives, so the
    /// count may come from an untrusted stream.
    bool EnsureReadable(uint32_t nCount);
    /// Consumes the next bytes in place. They are not aligned, and valid until the next read or peek.
    std::optional<Bytes> ReadDirect(uint32_t nCount);
    /// Copies the next bytes without consuming them. False for more than the buffer holds.
    bool PeekBytes(void* pDestination, uint32_t nCount);
    /// Discards what is buffered. Answers whether the archive is loading.
    bool ResetPosition();

protected:
    void OnReadShortage() override { Refill(); }
    void OnWriteOverflow() override { Flush(); }

private:
    bool FillTo(size_t nCount);

    CInterfacePtr<IArchiveStream> m_stream;
    uint32_t m_nStreamId;
    OsArray<uint8_t> m_storage;
};

/// The smallest record that an archive can hold.
struct CSerializableValue
{
    uint32_t version = 1;
    uint32_t dataWord = 0;

    /// Stores or loads, as the archive does. Any version is accepted.
    void Serialize(CArchive& archive);
};

} // namespace km
