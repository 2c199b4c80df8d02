// A sequence of requests and notification cycles against a live server with the machine's table.

#include "fuzz/MachineMemory.h"

#include <set>

using namespace km;
using namespace km::fuzz;

namespace
{

/// The index groups that the requests go to, picked by a byte of the input.
constexpr uint32_t GROUPS[] = {0x4020, 0x4021, 0x4028, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007, 0xF008,
                               0xF009, 0xF00B, 0xF00C, 0xF00E, 0xF00F, 0xF011, 0xF012, 0xF014, 0xF016,
                               0xF018, 0xF019, 0xF01A, 0xF01B, 0xF01D, 0xF01E, 0xF01F, 0xF070, 0xF080,
                               0xF081, 0xF082, 0xF083, 0xF084, 0xF085, 0xF086, 0xF088, 0xF090, 0x100000};

/// The one task that samples, numbered from 0.
constexpr uint32_t TASK = 0;
/// A cycle of this many ticks is an online change instead.
constexpr uint8_t CHANGE_ONLINE = 0xFF;
/// The download header's flag for a change of the running program.
constexpr uint32_t ONLINE_CHANGE = 0x1;

uint32_t Group(ByteReader& in)
{
    const uint8_t nPick = in.U8();
    return nPick < std::size(GROUPS) ? GROUPS[nPick] : in.U32();
}

struct Session
{
    Session()
    {
        Require(live.server.CreateNotificationTaskLists(10000, TASK + 1) == OvxError::None, "task lists");
    }
    ~Session() { live.server.ClearNotificationTaskLists(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Download()
    {
        Require(live.Download(machine::Table().Download()) == OvxError::None,
                "the machine's table downloads");
    }

    /// One step of the input: a request, or a cycle of the notification task.
    void Step(ByteReader& in)
    {
        table::Blob request;
        OvxCommand command = OvxCommand::Read;
        switch (in.U8() % 6)
        {
        case 0:
            request.U32(Group(in)).U32(in.U32()).U32(in.U16());
            break;
        case 1:
            command = OvxCommand::Write;
            request.U32(Group(in)).U32(in.U32());
            WithData(request, in);
            break;
        case 2:
            command = OvxCommand::ReadWrite;
            request.U32(Group(in)).U32(in.U32()).U32(in.U16());
            WithData(request, in);
            break;
        case 3:
            command = OvxCommand::AddDeviceNotification;
            // The transmission modes up to those of the task's own cycle.
            request.U32(Group(in)).U32(in.U32()).U32(in.U8()).U32(in.U8() % 7).U32(in.U16()).U32(in.U16());
            request.Zeros(16);
            break;
        case 4:
            command = OvxCommand::DeleteDeviceNotification;
            request.U32(in.U8());
            break;
        default:
            if (const uint8_t nTicks = in.U8(); nTicks != CHANGE_ONLINE)
            {
                m_time += 10000 * (1 + nTicks);
                Require(live.server.DispatchNotificationCycle(m_time, TASK) == OvxError::None,
                        "the task samples");
                live.ExpectNoAnswers();
                return;
            }
            ChangeOnline(in.U8());
            return;
        }
        live.Exchange(command, request);
        m_memory.Rewire();
        Require(m_memory.GuardsHold(), "nothing outside the machine changes");
    }

    /// Downloads the table again as an online change, while handles and notifications live, without the
    /// symbol that `nLeftOut` picks, if any: what referred to it must go, and the rest must carry on.
    void ChangeOnline(uint8_t nLeftOut)
    {
        table::Table changed = machine::Table();
        if (nLeftOut < changed.symbols.size())
            changed.symbols.erase(changed.symbols.begin() + nLeftOut);
        changed.nFlags = ONLINE_CHANGE;
        Require(live.Download(changed.Download()) == OvxError::None, "the changed table downloads");
    }

    static void WithData(table::Blob& request, ByteReader& in)
    {
        const Bytes data = in.Bytes(std::min<size_t>(in.U8(), in.Rest().size()));
        request.U32(data.size()).Append(data);
    }

    GuardedMachine m_memory;
    Live<MachineServer> live{m_memory.machine};
    TimeFile100ns m_time = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Session session;
    session.Download();
    ByteReader in(Bytes(pData, nSize));
    while (in.Ok() && !in.Rest().empty())
        session.Step(in);
    return 0;
}
