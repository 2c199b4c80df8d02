#pragma once

#include "Ovx/watch/json/JsonLevels.h"
#include "Ovx/watch/json/JsonParse.h"

namespace km
{

/// Reads a JSON text into a data area of a known type; on the stack for one parse. A value that the area
/// cannot take, or that would lie beyond it, stops the parse; what was stored before stays stored.
class CJsonDataHandler : public JsonScalarEvents<CJsonDataHandler>
{
public:
    CJsonDataHandler(IHandleServer& server, const TypeDescriptor& type, MutableBytes data);

    bool OnScalar(const JsonScalar& scalar);
    bool StartObject() { return m_levels.Open(); }
    bool Key(const char* pText, rapidjson::SizeType nLength, bool /*bCopy*/);
    bool EndObject(rapidjson::SizeType /*nMembers*/) { return m_levels.Close(); }
    bool StartArray() { return m_levels.OpenArray(); }
    bool EndArray(rapidjson::SizeType /*nElements*/) { return m_levels.Close(); }

private:
    JsonLevels m_levels;
};

} // namespace km
