#include "Ovx/watch/json/Serialize.h"

#include <cstdio>

namespace km
{
namespace
{

/// Takes the first name off a list that is separated by "|".
std::string_view TakeName(std::string_view& filter)
{
    const std::string_view name = filter.substr(0, filter.find('|'));
    filter.remove_prefix(std::min(name.size() + 1, filter.size()));
    return name;
}

/// Writes one object, which it opens at the first match. The attributes of a member stand under its path.
class AttributeSerializer
{
public:
    AttributeSerializer(ISymbolServer& server, IJsonValueWriter& writer, std::string_view filter)
        : m_server(server), m_writer(writer), m_filter(filter)
    {
    }

    /// The path is the first `nPath` characters of the buffer; 0 for the type itself.
    void WriteAttributes(const TypeDescriptor& entry, size_t nPath)
    {
        bool bMatched = false;
        for (std::string_view rest = m_filter; !rest.empty();)
        {
            const DescriptorAttribute* pAttribute = FindAttribute(entry, TakeName(rest));
            if (!pAttribute)
                continue;
            if (!std::exchange(m_bOpened, true))
                m_writer.StartObject();
            if (!std::exchange(bMatched, true) && nPath > 0)
            {
                m_writer.Key(m_path);
                m_writer.StartObject();
            }
            m_writer.KeyString(pAttribute->Name().data(), pAttribute->Value().data());
        }
        if (bMatched && nPath > 0)
            m_writer.EndObject();
    }

    /// False for a type that is unknown, or a path that is too long.
    bool SerializeItemAttributes(const TypeDescriptor* pType, size_t nPath)
    {
        const TypeWalk::Level level(m_walk);
        if (!pType || !level)
            return false;
        if (pType->arrayDimensions > 0)
            return AppendBounds(*pType, nPath) && m_walk.Step() &&
                   SerializeItemAttributes(m_server.FindDataType(pType->TypeName()), nPath);

        return m_walk.EachMember(*pType, [&](const TypeDescriptor& item) {
            size_t nItemPath = nPath;
            if (!Append(nItemPath, nPath > 0 ? "." : "") || !Append(nItemPath, item.Name()))
                return false;
            WriteAttributes(item, nItemPath);
            return SerializeItemAttributes(m_server.FindDataType(item.TypeName()), nItemPath);
        });
    }

    void Finish() { m_bOpened ? m_writer.EndObject() : m_writer.Null(); }

private:
    static const DescriptorAttribute* FindAttribute(const TypeDescriptor& entry, std::string_view name)
    {
        for (const DescriptorAttribute& attribute : GetTypeAttributes(entry))
            if (attribute.Name() == name)
                return &attribute;
        return nullptr;
    }

    bool Append(size_t& nPath, std::string_view text)
    {
        if (text.size() >= sizeof m_path - nPath)
            return false;
        nPath += text.copy(m_path + nPath, text.size());
        m_path[nPath] = '\0';
        return true;
    }

    bool AppendBounds(const TypeDescriptor& array, size_t& nPath)
    {
        char separator = '[';
        for (const ArrayDimension& dimension : array.Dimensions())
        {
            char text[32];
            std::snprintf(text, sizeof text, "%c%d..%d", std::exchange(separator, ','), dimension.lBound,
                          int32_t(dimension.lBound + dimension.elements - 1));
            if (!Append(nPath, text))
                return false;
        }
        return Append(nPath, "]");
    }

    ISymbolServer& m_server;
    IJsonValueWriter& m_writer;
    const std::string_view m_filter;
    char m_path[255] = {};
    bool m_bOpened = false;
    TypeWalk m_walk; ///< Over types alone: their members, not their elements.
};

} // namespace

OvxError SerializeAttributes(ISymbolServer& server, IJsonValueWriter& writer, const TypeDescriptor& type,
                             std::string_view filter)
{
    AttributeSerializer serializer(server, writer, filter);
    serializer.WriteAttributes(type, 0);
    if (type.arrayDimensions == 1 && !server.FindDataType(type.TypeName()))
        return OvxError::NotFound;
    if (!serializer.SerializeItemAttributes(&type, 0))
    {
        writer.Null();
        return OvxError::InvalidData;
    }
    serializer.Finish();
    return OvxError::None;
}

} // namespace km
