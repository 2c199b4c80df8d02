#include "Ovx/watch/json/JsonTypeDocument.h"

#include "os/Memory.h"

namespace km
{
namespace
{

/// Keeps the first failure of a run of tokens.
class Tokens
{
public:
    explicit Tokens(IJsonValueWriter& writer) : m_writer(writer) {}

    IJsonValueWriter* operator->() { return &m_writer; }
    Tokens& operator+=(HRESULT hr)
    {
        m_bOk = m_bOk && hr == S_OK;
        return *this;
    }
    bool Ok() const { return m_bOk; }

    /// The writer's texts end in a NUL; the entries' texts are followed by one.
    void KeyText(const char* pKey, std::string_view text) { *this += m_writer.KeyString(pKey, text.data()); }

private:
    IJsonValueWriter& m_writer;
    bool m_bOk = true;
};

} // namespace

bool WriteAttributesJson(IJsonValueWriter& writer, EntryList<DescriptorAttribute> attributes)
{
    if (attributes.empty())
        return true;
    Tokens out(writer);
    out += out->Key("attributes");
    out += out->StartArray();
    for (const DescriptorAttribute& attribute : attributes)
    {
        out += out->StartObject();
        out.KeyText("name", attribute.Name());
        if (!attribute.Value().empty())
            out.KeyText("value", attribute.Value());
        out += out->EndObject();
    }
    out += out->EndArray();
    return out.Ok();
}

bool WriteDataTypeJson(IJsonValueWriter& writer, const TypeDescriptor& type)
{
    Tokens out(writer);
    out += out->StartObject();
    out.KeyText("name", type.Name());
    if (!type.TypeName().empty())
        out.KeyText("type", type.TypeName());
    if (!type.Comment().empty())
        out.KeyText("comment", type.Comment());
    if (!type.Dimensions().empty())
    {
        out += out->Key("array");
        out += out->StartArray();
        for (const ArrayDimension& dimension : type.Dimensions())
        {
            out += out->StartObject();
            out += out->KeyInt("lBound", dimension.lBound);
            out += out->KeyInt("elements", int32_t(dimension.elements));
            out += out->EndObject();
        }
        out += out->EndArray();
    }
    if (type.subItemCount > 0)
    {
        out += out->Key("items");
        out += out->StartArray();
        for (const TypeDescriptor& item : type.SubItems())
        {
            out += out->StartObject();
            out.KeyText("name", item.Name());
            out.KeyText("type", item.TypeName());
            out += out->KeyInt("offs", int32_t(item.offs));
            out += out->KeyInt("size", int32_t(item.size));
            out += out->EndObject();
        }
        out += out->EndArray();
    }
    out += out->KeyInt("size", int32_t(type.size));
    out += WriteAttributesJson(writer, GetTypeAttributes(type)) ? S_OK : S_FALSE;
    out += out->EndObject();
    return out.Ok();
}

} // namespace km
