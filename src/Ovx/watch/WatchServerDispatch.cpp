#include "Ovx/watch/NameRequests.h"
#include "Ovx/watch/TableRequests.h"
#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/access/ValueRequests.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

OvxError Refuse(uint32_t nIndexGroup)
{
    // Positions inside a chain are reached through a handle only.
    return IndexGroup::IsBehindPointer(nIndexGroup) ? OvxError::AccessNotPermitted
                                                    : OvxError::ServiceNotSupported;
}

} // namespace

void COvxWatchServerR0::OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                         uint32_t nLength)
{
    DataAnswer answer(*this, *this, source, false, nLength);
    answer.Send(ServeRead(source.addr, nIndexGroup, nIndexOffset, answer));
}

void COvxWatchServerR0::OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                          Bytes data)
{
    SendWriteResponse(source, ServeWrite(source.addr, nIndexGroup, nIndexOffset, data));
}

void COvxWatchServerR0::OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                              uint32_t nIndexOffset, uint32_t nReadLength, Bytes data)
{
    DataAnswer answer(*this, *this, source, true, nReadLength);
    answer.Send(ServeReadWrite(nIndexGroup, nIndexOffset, data, answer));
}

OvxError COvxWatchServerR0::ServeRead(const NqlAddr& client, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                      DataAnswer& answer)
{
    switch (nIndexGroup)
    {
    case IndexGroup::ValueByHandle:
        return ReadByHandle(*this, nIndexOffset, answer);
    case IndexGroup::SymbolVersion:
        return HasSymbolData() ? answer.SetWhole(BytesOf(m_symbols.nSymbolVersion))
                               : OvxError::SymbolNotFound;
    case IndexGroup::SymbolUpload:
        return HasSymbolData() ? UploadSymbols(nIndexOffset, answer) : OvxError::SymbolNotFound;
    case IndexGroup::SymbolCount:
        return ReadSymbolCount(*this, answer);
    case IndexGroup::TypeUpload:
        return HasSymbolData() ? UploadDataTypes(nIndexOffset, answer) : OvxError::SymbolNotFound;
    case IndexGroup::TableInfo:
        return ReadTableInfo(*this, answer);
    case IndexGroup::DataAddressByHandle:
        return ReadDataAddress(*this, nIndexOffset, answer);
    case IndexGroup::Empty1:
    case IndexGroup::Empty2:
        return OvxError::None;
    case IndexGroup::Method:
        return OvxError::Incompatible;
    case IndexGroup::ClientLevel:
        return m_clientLevels.Read(*this, client, nIndexOffset, answer);
    default:
        return Refuse(nIndexGroup);
    }
}

OvxError COvxWatchServerR0::ServeWrite(const NqlAddr& client, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                       Bytes data)
{
    switch (nIndexGroup)
    {
    case IndexGroup::ValueByHandle:
        return WriteByHandle(*this, nIndexOffset, data);
    case IndexGroup::ReleaseHandle:
        return ReleaseClientHandle(*this, nIndexOffset, data);
    case IndexGroup::Download:
        return Download(*this, data);
    case IndexGroup::Method:
        return OvxError::Incompatible;
    case IndexGroup::DownloadV3:
        return DownloadV3(*this, data);
    case IndexGroup::LinkTarget:
        return SetLinkTarget(*this, nIndexOffset, data);
    case IndexGroup::ClientLevel:
        return m_clientLevels.Write(*this, client, nIndexOffset, data);
    default:
        return Refuse(nIndexGroup);
    }
}

OvxError COvxWatchServerR0::ServeReadWrite(uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data,
                                           DataAnswer& answer)
{
    switch (nIndexGroup)
    {
    case IndexGroup::HandleByName:
        return ReadHandleByName(*this, TextOf(data), answer);
    case IndexGroup::ValueByName:
        return ReadByName(*this, TextOf(data), answer);
    case IndexGroup::ValueByHandle:
        return CallByHandle(*this, nIndexOffset, data, answer);
    case IndexGroup::AddressByName:
        return ReadAddressByName(*this, TextOf(data), answer);
    case IndexGroup::SymbolByName:
        return ReadSymbolByName(*this, TextOf(data), answer);
    case IndexGroup::TypeByName:
        return ReadTypeByName(*this, TextOf(data), answer);
    case IndexGroup::SumRead:
    case IndexGroup::SumReadWithLengths:
        return ReadSum(*this, nIndexGroup, nIndexOffset, data, answer);
    case IndexGroup::Json:
        return HandleJsonRequest(data, answer);
    case IndexGroup::HasNotifications:
    {
        ByteReader in(data);
        const auto client = in.Read<NqlAddr>();
        return in.Finished() ? answer.SetWhole(BytesOf(uint32_t(m_notifications.HasSampler(client))))
                             : OvxError::InvalidSize;
    }
    default:
        return Refuse(nIndexGroup);
    }
}

} // namespace km
