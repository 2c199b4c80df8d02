#pragma once

#include "kmfilter/RuntimeObject.h"

#include <vector>

namespace km::host
{

/// Builds the parameter list that goes with an object's change of state.
class ParameterList
{
public:
    template <class Value>
    ParameterList& Add(ObjParaId id, const Value& value, uint32_t nContext = 0)
    {
        Append(ObjParaEntry{nContext, id, sizeof value});
        Append(value);
        m_bytes.resize((m_bytes.size() + 3) / 4 * 4);
        ++reinterpret_cast<ObjParaList*>(m_bytes.data())->nCount;
        return *this;
    }

    const ObjParaList* Get() const { return reinterpret_cast<const ObjParaList*>(m_bytes.data()); }

private:
    template <class Value>
    void Append(const Value& value)
    {
        const auto* pBytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i)
            m_bytes.push_back(pBytes[i]);
    }

    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(sizeof(ObjParaList));
};

} // namespace km::host
