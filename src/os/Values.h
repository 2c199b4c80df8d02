#pragma once

#include <atomic>
#include <cstdint>

namespace km
{

/// An object's state, which one thread may set while others look. It starts as 1, INIT.
class CObjStateValue
{
public:
    void Assign(uint32_t nValue) { m_nValue = nValue; }
    uint32_t Get() const { return m_nValue; }
    bool Equals(uint32_t nValue) const { return m_nValue == nValue; }
    bool NotEquals(uint32_t nValue) const { return m_nValue != nValue; }

private:
    std::atomic<uint32_t> m_nValue = 1;
};

/// A signed 16-bit setting, which one thread may set while others look.
class CWordValue
{
public:
    explicit CWordValue(int16_t nValue) : m_nValue(nValue) {}

    void Assign(int16_t nValue) { m_nValue = nValue; }
    int32_t Get() const { return m_nValue; }

private:
    std::atomic<int16_t> m_nValue;
};

} // namespace km
