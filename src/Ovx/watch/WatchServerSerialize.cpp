#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/json/Serialize.h"

namespace km
{
namespace
{

OvxError WriteNullFor(OvxError error, IJsonValueWriter& writer)
{
    writer.Null();
    return error;
}

} // namespace

OvxError COvxWatchServerR0::SerializeValue(IJsonValueWriter* pWriter, std::string_view typeName, Bytes data)
{
    if (!pWriter)
        return OvxError::InvalidParameter;
    const TypeDescriptor* pType = FindDataType(typeName);
    if (!pType)
        return WriteNullFor(OvxError::NotFound, *pWriter);
    if (data.size() != pType->size)
        return WriteNullFor(OvxError::WatchSizeTooBig, *pWriter);
    return SerializeValueItems(*this, *pWriter, *pType, data) ? OvxError::None
                                                              : WriteNullFor(OvxError::InvalidData, *pWriter);
}

OvxError COvxWatchServerR0::SerializeDataType(IJsonValueWriter* pWriter, std::string_view typeName,
                                              std::string_view filter)
{
    if (!pWriter)
        return OvxError::InvalidParameter;
    const TypeDescriptor* pType = FindDataType(typeName);
    return pType ? SerializeAttributes(*this, *pWriter, *pType, filter)
                 : WriteNullFor(OvxError::NotFound, *pWriter);
}

} // namespace km
