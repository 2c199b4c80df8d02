#pragma once

#include "fuzz/Live.h"
#include "support/Machine.h"

#include <array>

namespace km::fuzz
{

/// A machine between two guard areas, which no request may touch, and a server that maps it.
struct GuardedMachine
{
    static constexpr uint8_t GUARD = 0xA5;

    GuardedMachine() { Rewire(); }

    /// Variables of pointer type may be written like any other; this points them back at the machine, so
    /// that the next request follows valid addresses.
    void Rewire()
    {
        machine::Machine& m = machine;
        m.pPoint = m.axis.rHome = &m.point;
        m.pSmall = &m.small;
        m.pNull = nullptr;
        m.rAxis = &m.axis;
        m.axis.pNext = &m.axes[1];
        m.axes[0].pNext = m.axes[1].pNext = nullptr;
        m.axes[0].rHome = m.axes[1].rHome = nullptr;
        m.buffer = {m.samples, 4};
        m.pMotor = m.itf = &m.motor;
        m.motor.pFunctions = m.lockedMotor.pFunctions = machine::Motor::FUNCTIONS;
    }

    bool GuardsHold() const
    {
        const auto intact = [](const auto& guard) {
            return std::ranges::all_of(guard, [](uint8_t n) { return n == GUARD; });
        };
        return intact(before) && intact(after);
    }

    std::array<uint8_t, 64> before = Filled();
    machine::Machine machine;
    std::array<uint8_t, 64> after = Filled();

private:
    static std::array<uint8_t, 64> Filled()
    {
        std::array<uint8_t, 64> guard{};
        guard.fill(GUARD);
        return guard;
    }
};

class MachineServer : public MemoryServer
{
public:
    explicit MachineServer(machine::Machine& machine) : MemoryServer(nullptr, 0), m_machine(machine) {}

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        return m_machine.Map(nGroup, nOffset, nLength);
    }

private:
    machine::Machine& m_machine;
};

} // namespace km::fuzz
