#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/json/JsonDataHandler.h"
#include "Ovx/watch/json/JsonRequest.h"
#include "Ovx/watch/json/JsonSymbolAccess.h"

#include <cstring>

namespace km
{
namespace
{

/// Copies a writer's text with its NUL; a null buffer asks for the length of the text alone.
OvxError CopyWithNul(const CJsonTextWriter& writer, OvxError result, uint32_t& nLength, char* pBuffer)
{
    if (Failed(result))
        return result;
    if (writer.OutOfMemory())
        return OvxError::NoMemory;
    if (!pBuffer)
        return writer.CopyText(nullptr, nLength);
    // A buffer without room for the NUL would leave the caller a text without its end.
    if (nLength <= writer.Text().size())
        return OvxError::InvalidSize;
    const OvxError error = writer.CopyText(pBuffer, nLength);
    nLength += Failed(error) ? 0 : 1;
    return error;
}

} // namespace

OvxError COvxWatchServerR0::HandleJsonRequest(Bytes request, DataAnswer& answer)
{
    return AnswerJsonRequest(*this, *this, request, answer);
}

OvxError COvxWatchServerR0::ProcessJsonRequest(const char* pRequest, uint32_t& nLength, char* pBuffer)
{
    if (!pRequest)
        return OvxError::InvalidParameter;
    const size_t nRequest = std::strlen(pRequest);
    CJsonSymbolAccessHandler handler(*this, *this);
    if (const OvxError error = handler.Run({pRequest, nRequest}); Failed(error))
        return error;
    return CopyJsonText(handler.Response(), pBuffer, nLength);
}

OvxError COvxWatchServerR0::ValueToJson(std::string_view typeName, Bytes data, uint32_t& nLength,
                                        char* pBuffer)
{
    CJsonTextWriter writer;
    return CopyWithNul(writer, SerializeValue(&writer, typeName, data), nLength, pBuffer);
}

OvxError COvxWatchServerR0::DataTypeToJson(std::string_view typeName, std::string_view filter,
                                           uint32_t& nLength, char* pBuffer)
{
    CJsonTextWriter writer;
    return CopyWithNul(writer, SerializeDataType(&writer, typeName, filter), nLength, pBuffer);
}

OvxError COvxWatchServerR0::JsonToData(const char* pText, std::string_view typeName, MutableBytes data)
{
    const TypeDescriptor* pType = FindDataType(typeName);
    if (!pType)
        return OvxError::NotFound;
    if (pType->size != data.size())
        return OvxError::WatchSizeTooBig;
    if (!pText)
        return OvxError::InvalidParameter;
    CJsonDataHandler handler(*this, *pType, data);
    return ParseJson({pText, std::strlen(pText)}, handler);
}

} // namespace km
