#include "Ovx/Archive.h"

#include "Ovx/Errors.h"

namespace km
{

void CArchive::Read(void* pDestination, size_t nLength)
{
    if (!IsLoading())
        SetError(OvxError::InvalidState);
    auto* pNext = static_cast<uint8_t*>(pDestination);
    while (nLength > 0 && !Failed(m_error))
    {
        const Bytes piece = Take(nLength);
        if (pNext)
            pNext = std::copy(piece.begin(), piece.end(), pNext);
        nLength -= piece.size();
        if (nLength > 0)
            OnReadShortage();
    }
}

void CArchive::Write(const void* pSource, size_t nLength)
{
    if (!IsStoring())
        SetError(OvxError::InvalidState);
    Bytes source(static_cast<const uint8_t*>(pSource), nLength);
    while (!source.empty() && !Failed(m_error))
    {
        const MutableBytes place = Take(source.size());
        std::copy_n(source.data(), place.size(), place.data());
        source = source.subspan(place.size());
        if (!source.empty())
            OnWriteOverflow();
    }
}

void CArchive::SetError(OvxError error)
{
    if (!Failed(m_error))
        m_error = error;
}

MutableBytes CArchive::Take(size_t nAtMost)
{
    const MutableBytes taken = Rest().first(std::min(nAtMost, Rest().size()));
    m_nPos += taken.size();
    return taken;
}

CBufferedArchive::CBufferedArchive(IArchiveStream* pStream, uint32_t nStreamId, uint32_t nMode,
                                   uint32_t nBufferSize)
    : CArchive(nMode), m_stream(pStream), m_nStreamId(nStreamId)
{
    if (!m_storage.Allocate(nBufferSize) || m_storage.empty())
        SetError(OvxError::NoMemory);
    m_buffer = m_storage;
    m_nLimit = m_buffer.size();
    ResetPosition();
}

CBufferedArchive::~CBufferedArchive()
{
    if ((m_nMode & ARCHIVE_NO_FINAL_FLUSH) == 0)
        CBufferedArchive::Flush();
}

void CBufferedArchive::Flush()
{
    if (Failed(GetError()) || !IsStoring())
        return;
    if (m_stream)
        SetError(HResultToOvxError(m_stream->Write(m_nStreamId, m_buffer.data(), uint32_t(m_nPos))));
    m_nPos = 0;
}

void CBufferedArchive::Refill()
{
    const Bytes unread = Rest();
    if (Failed(GetError()) || !IsLoading() || unread.size() == m_buffer.size())
        return;
    if (m_nPos > 0)
        std::memmove(m_buffer.data(), unread.data(), unread.size());
    m_nPos = 0;
    m_nLimit = unread.size();

    const MutableBytes room = m_buffer.subspan(m_nLimit);
    auto nLength = uint32_t(room.size());
    if (m_stream)
        SetError(HResultToOvxError(m_stream->Read(m_nStreamId, room.data(), &nLength)));
    if (!m_stream || nLength == 0)
        SetError(OvxError::NotFound);
    if (nLength > room.size())
        SetError(OvxError::InvalidSize);
    // A stream that fails may leave the length as it was asked for.
    if (!Failed(GetError()))
        m_nLimit += nLength;
}

bool CBufferedArchive::Grow(uint32_t nSize)
{
    if (nSize <= m_buffer.size())
        return true;
    OsArray<uint8_t> larger;
    if (!IsLoading() || !larger.Allocate(nSize))
        return false;
    const Bytes unread = Rest();
    std::copy_backward(unread.begin(), unread.end(), larger.end());
    m_nLimit = nSize;
    m_nPos = nSize - unread.size();
    m_storage = std::move(larger);
    m_buffer = m_storage;
    return true;
}

bool CBufferedArchive::FillTo(size_t nCount)
{
    if (!IsLoading() || nCount > m_buffer.size())
        return false;
    while (Rest().size() < nCount && !Failed(GetError()))
        Refill();
    return !Failed(GetError());
}

bool CBufferedArchive::EnsureReadable(uint32_t nCount)
{
    while (nCount > m_buffer.size())
    {
        const auto nNextSize = uint32_t(std::min<uint64_t>(nCount, 2 * uint64_t(m_buffer.size())));
        if (!FillTo(m_buffer.size()) || !Grow(nNextSize))
            return false;
    }
    return FillTo(nCount);
}

std::optional<Bytes> CBufferedArchive::ReadDirect(uint32_t nCount)
{
    if (!EnsureReadable(nCount))
        return std::nullopt;
    const Bytes bytes = Rest().first(nCount);
    m_nPos += nCount;
    return bytes;
}

bool CBufferedArchive::PeekBytes(void* pDestination, uint32_t nCount)
{
    if (!FillTo(nCount))
        return false;
    std::copy_n(Rest().data(), nCount, static_cast<uint8_t*>(pDestination));
    return true;
}

bool CBufferedArchive::ResetPosition()
{
    m_nPos = IsLoading() ? m_nLimit : 0;
    return IsLoading();
}

void CSerializableValue::Serialize(CArchive& archive)
{
    if (archive.IsStoring())
        archive << version << dataWord;
    else
        archive >> version >> dataWord;
}

} // namespace km
