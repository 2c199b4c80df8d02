#include "Ovx/watch/ClientLevels.h"

#include "Ovx/AssignInterface.h"
#include "Ovx/watch/WatchServerR0.h"

namespace km
{
namespace
{

constexpr uint32_t MAX_LEVEL = 3;

enum class Form : uint8_t
{
    OwnLevel = 0,
    Time = 2,
    DefaultLevel = 4,
};

Form FormOf(uint32_t nIndexOffset)
{
    return Form(uint8_t(nIndexOffset >> 8));
}

uint32_t LevelOf(uint32_t nIndexOffset)
{
    return uint8_t(nIndexOffset);
}

OvxError ReadTime(COvxWatchServerR0& server, uint32_t nLevel, DataAnswer& answer)
{
    if (answer.ReadLength() < sizeof(TimeFile100ns))
        return OvxError::InvalidSize;
    if (nLevel > MAX_LEVEL)
        return OvxError::InvalidIndexOffset;
    const TimeFile100ns nTime = server.GetCurrentTime() + uint64_t(server.GetTimeOffset(nLevel));
    return answer.Set(BytesOf(nTime));
}

} // namespace

OvxError ClientLevels::Read(COvxWatchServerR0& server, const NqlAddr& client, uint32_t nIndexOffset,
                            DataAnswer& answer) const
{
    switch (FormOf(nIndexOffset))
    {
    case Form::OwnLevel:
        return answer.Set(BytesOf(m_levels.Find(client).value_or(0)));
    case Form::Time:
        return ReadTime(server, LevelOf(nIndexOffset), answer);
    case Form::DefaultLevel:
        return answer.Set(BytesOf(m_nDefaultLevel));
    }
    return OvxError::InvalidIndexOffset;
}

OvxError ClientLevels::Write(COvxWatchServerR0& server, const NqlAddr& client, uint32_t nIndexOffset,
                             Bytes data)
{
    const Form form = FormOf(nIndexOffset);
    const uint32_t nLevel = LevelOf(nIndexOffset);
    if (form != Form::OwnLevel && form != Form::DefaultLevel)
        return OvxError::InvalidIndexOffset;
    if (!data.empty())
        return OvxError::InvalidSize;
    if (nLevel > MAX_LEVEL)
        return OvxError::InvalidIndexOffset;
    if (nLevel != 0 && !HoldHostInterface(server))
        return OvxError::NoInterface;

    if (form == Form::DefaultLevel)
        m_nDefaultLevel = nLevel;
    else if (nLevel != 0)
        return m_levels.SetGrowing(client, nLevel) ? OvxError::None : OvxError::NoMemory;
    else if (!m_levels.Remove(client))
        return OvxError::NotFound;

    if (nLevel == 0 && m_levels.GetCount() == 0)
        m_hostInterface.AssignNull();
    return OvxError::None;
}

bool ClientLevels::HoldHostInterface(COvxWatchServerR0& server)
{
    CInterfacePtr<IFrameworkRoot> host;
    if (!m_hostInterface && Succeeded(server.QueryHostInterface(host.ReleaseAndGetAddress())))
        AssignQueriedInterface(m_hostInterface, std::move(host));
    return m_hostInterface.IsSet();
}

} // namespace km
