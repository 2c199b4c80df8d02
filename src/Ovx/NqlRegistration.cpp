#include "Ovx/NqlRegistration.h"

#include "os/CopyText.h"

#include <utility>

namespace km
{
namespace
{

int32_t MapKind(int32_t nKind)
{
    constexpr std::pair<int32_t, int32_t> MAPPED_KINDS[] = {{1, 6}, {2, 7},  {3, 8},
                                                            {4, 9}, {5, 16}, {10, 11}};
    for (const auto& [nFrom, nTo] : MAPPED_KINDS)
        if (nKind == nFrom)
            return nTo;
    return nKind;
}

NqlPortRegistration Preset(int32_t nKind, int32_t nFlags)
{
    return InitPortRegistration(0, "", NQL_FORM_SECOND_PORT, NQL_DEFAULT_REGISTRATION_PARAM, nKind, nFlags);
}

} // namespace

NqlPortRegistration InitPortRegistration(uint16_t nPort, std::string_view name, int32_t nForm,
                                         uint16_t nParam, int32_t nKind, int32_t nFlags)
{
    return InitPortRegistrationWithReceiver(nPort, name, nForm, nullptr, nParam, nKind, nFlags);
}

NqlPortRegistration InitPortRegistrationWithReceiver(uint16_t nPort, std::string_view name, int32_t nForm,
                                                     NqlPortReceiver* pReceiver, uint16_t nParam,
                                                     int32_t nKind, int32_t nFlags)
{
    return InitSecondPortRegistration(nPort, {}, name, nForm, pReceiver, nParam, nKind, nFlags);
}

NqlPortRegistration InitPortRegistrationMapped(uint16_t nPort, std::string_view name, int32_t nForm,
                                               NqlPortReceiver* pReceiver, uint16_t nParam, int32_t nKind,
                                               int32_t nFlags)
{
    return InitPortRegistrationWithReceiver(nPort, name, nForm, pReceiver, nParam, MapKind(nKind), nFlags);
}

NqlPortRegistration InitSecondPortRegistration(uint16_t nPort, const NqlNetId& netId, std::string_view name,
                                               int32_t nForm, NqlPortReceiver* pReceiver, uint16_t nParam,
                                               int32_t nKind, int32_t nFlags)
{
    NqlPortRegistration record{nForm, nPort, nParam, nKind, nFlags, {}, pReceiver, netId};
    CopyText(record.portName, name);
    return record;
}

NqlPortRegistration ClearPortRegistration()
{
    return Preset(NQL_KIND_NONE, 0);
}

NqlPortRegistration PresetPortRegistration()
{
    return Preset(NQL_KIND_PRESET, NQL_PORT_FLAG_QUEUED);
}

NqlPortRegistration PresetSecondPortRegistration()
{
    return Preset(NQL_KIND_SECOND_PORT, NQL_PORT_FLAG_COMMON);
}

} // namespace km
