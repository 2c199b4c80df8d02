#pragma once

#include "Ovx/watch/symbols/Descriptors.h"
#include "kmfilter/Results.h"
#include "os/Memory.h"

#include <array>
#include <optional>

namespace km
{

/// Where the parameters of one call lie in its packed input and output.
class CMethodCallLayout : public OsAllocated
{
public:
    /// One for each parameter, followed by one for the bounds of each parameter that has dimensions.
    struct Slot
    {
        std::optional<uint32_t> nInputAt;
        std::optional<uint32_t> nOutputAt;
        uint32_t nLength = 0;
        uint32_t nAlignSize = 0;
        uint32_t nBoundsLength = 0; ///< Of the bounds that stand in front of the parameter's data.
        uint32_t nUsedLength = 0;   ///< After the call: what a sized output really holds.
        bool bByReference = false;
        bool bInputMissing = false; ///< Set for every input; for whoever fills them one by one to clear.

        /// Given to the method as a value or by reference, rather than left for it to fill in.
        bool IsPassed() const { return nInputAt || (bByReference && nOutputAt); }
    };

    /// A return length of 0 stands for the method's own.
    explicit CMethodCallLayout(const MethodDescriptor& method, uint32_t nReturnLength = 0);
    CMethodCallLayout(const CMethodCallLayout&) = delete;
    CMethodCallLayout& operator=(const CMethodCallLayout&) = delete;

    /// Lays the parameters over the caller's buffers, which must hold them and outlive the layout.
    OvxError BindParameters(Bytes input, MutableBytes output);
    /// Lays them over zeroed buffers of its own instead. That takes a method whose sizes are all fixed.
    OvxError AllocateDataAreas();
    const ParameterDescriptor* FirstMissingInput() const;

    /// After the call: completes the outputs, closes the gaps behind those that shrank, and gives the result.
    MutableBytes FinishOutput();

    const MethodDescriptor& Method() const { return m_method; }
    std::span<Slot> Slots() { return m_slots; }
    uint32_t InputSize() const { return m_nInputSize; }
    uint32_t ReturnLength() const { return m_nReturnLength; }
    MutableBytes ReturnValue() const { return m_output.first(m_nReturnLength); }
    /// A sized parameter that is only an output is passed in its output's place.
    MutableBytes InputOf(const Slot& slot) const;
    MutableBytes OutputOf(const Slot& slot) const;

private:
    static constexpr size_t INLINE_SLOTS = 8;

    OvxError Bind(size_t nInputRoom, size_t nOutputRoom);
    OvxError BindParameter(const ParameterDescriptor& parameter, uint32_t nIndex);
    OvxError BindBounds(const ParameterDescriptor& parameter, Slot& slot, uint64_t& nElements);
    bool Place(Slot& slot, uint64_t nLength, bool bInput, bool bOutput);
    /// The value of the parameter that holds another's element count, before the call or after it.
    std::optional<uint32_t> ReadCount(const ParameterDescriptor& parameter, bool bAfterCall) const;

    const MethodDescriptor& m_method;
    const uint32_t m_nReturnLength;
    std::array<Slot, INLINE_SLOTS> m_inlineSlots;
    OsArray<Slot> m_heapSlots;
    std::span<Slot> m_slots;
    size_t m_nNextBoundsSlot = 0;

    OsArray<uint8_t> m_dataAreas;
    MutableBytes m_input;
    MutableBytes m_output;
    uint32_t m_nInputSize = 0;
    uint32_t m_nOutputSize = 0;
    size_t m_nInputRoom = 0;
    size_t m_nOutputRoom = 0;
};

} // namespace km
