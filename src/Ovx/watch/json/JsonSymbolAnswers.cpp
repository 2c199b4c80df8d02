#include "Ovx/watch/json/JsonSymbolAccess.h"
#include "Ovx/watch/json/JsonTypeDocument.h"
#include "Ovx/watch/json/Serialize.h"
#include "os/IsoTime.h"

namespace km
{
namespace
{

void WriteInfoObject(CJsonTextWriter& out, std::string_view comment, uint32_t nSize,
                     EntryList<DescriptorAttribute> attributes)
{
    out.StartObject();
    if (!comment.empty())
    {
        out.Key("comment");
        out.String(comment);
    }
    out.Key("size");
    out.Uint(nSize);
    WriteAttributesJson(out, attributes);
    out.EndObject();
}

} // namespace

void CJsonSymbolAccessHandler::WriteError(std::string_view name, std::string_view text)
{
    m_out.Key("error");
    m_out.StartObject();
    m_out.Key(name);
    m_out.String(text);
    m_out.EndObject();
}

bool CJsonSymbolAccessHandler::WriteTyped(const TypeDescriptor* pType, Bytes data)
{
    if (!pType)
        return m_out.Null() == S_OK;
    return SerializeValueItems(m_server, m_out, *pType, data);
}

void CJsonSymbolAccessHandler::WriteSymbolList()
{
    m_out.StartArray();
    if (SymbolDataBlock* pBlock = m_server.Symbols().pData.get())
    {
        for (const SymbolElement& symbol : pBlock->Symbols())
        {
            m_out.StartObject();
            m_out.Key("symbol");
            m_out.String(symbol.pEntry->Name());
            m_out.Key("datatype");
            m_out.String(symbol.pEntry->TypeName());
            m_out.EndObject();
        }
    }
    m_out.EndArray();
}

void CJsonSymbolAccessHandler::WriteInfo()
{
    const Place& place = m_item.place;
    const TypeDescriptor* pType = m_levels.Next().pType;
    if (place.pSymbol && !place.pRecord)
    {
        const SymbolDescriptor& symbol = *place.pSymbol->pEntry;
        WriteInfoObject(m_out, symbol.Comment(), symbol.size, GetSymbolAttributes(symbol));
    }
    else if (pType)
    {
        WriteInfoObject(m_out, pType->Comment(), pType->size, GetTypeAttributes(*pType));
    }
    else
    {
        m_out.Null();
    }
}

void CJsonSymbolAccessHandler::WriteTimestamp()
{
    std::array<char, ISO_TIME_BUFFER_SIZE + 1> text{};
    const TimeFile100ns time = m_clock.GetTimestamp();
    if (time != 0 && FormatFile100nsIso(time, text))
        m_out.String(std::string_view(text.data()));
    else
        m_out.Null();
}

void CJsonSymbolAccessHandler::WriteTypeName()
{
    if (const TypeDescriptor* pType = m_levels.Next().pType)
        m_out.String(pType->Name());
    else
        m_out.Null();
}

void CJsonSymbolAccessHandler::WriteDataType(std::string_view name)
{
    const TypeDescriptor* pType = m_server.FindDataType(name);
    if (!pType || !WriteDataTypeJson(m_out, *pType))
        m_out.Null();
}

} // namespace km
