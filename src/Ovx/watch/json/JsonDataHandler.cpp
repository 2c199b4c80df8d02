#include "Ovx/watch/json/JsonDataHandler.h"

namespace km
{

CJsonDataHandler::CJsonDataHandler(IHandleServer& server, const TypeDescriptor& type, MutableBytes data)
    : m_levels(server)
{
    m_levels.Next() = {.pType = m_levels.BaseType(&type),
                       .pTarget = data.data(),
                       .pEnd = data.data() + data.size(),
                       .nStride = uint32_t(data.size())};
}

bool CJsonDataHandler::OnScalar(const JsonScalar& scalar)
{
    JsonSlot& slot = m_levels.Next();
    const JsonStore stored = StoreJsonScalar(slot, scalar);
    slot.Advance();
    return stored != JsonStore::Refused;
}

bool CJsonDataHandler::Key(const char* pText, rapidjson::SizeType nLength, bool /*bCopy*/)
{
    return m_levels.Count() > 0 && m_levels.PrepareMember({pText, nLength});
}

} // namespace km
