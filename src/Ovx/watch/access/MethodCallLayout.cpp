#include "Ovx/watch/access/MethodCallLayout.h"

namespace km
{
namespace
{

struct Bounds
{
    int32_t nLower;
    int32_t nUpper;
};

/// Only an earlier parameter can hold the count.
bool HasCountParameter(const ParameterDescriptor& parameter, uint32_t nIndex)
{
    return parameter.Has(ParameterFlag::Sized) && parameter.lengthIs != 0 && parameter.lengthIs <= nIndex;
}

/// The elements that pairs of bounds span, or `UINT32_MAX` for any more. Nothing for a negative extent.
std::optional<uint64_t> CountElements(Bytes pairs)
{
    uint64_t nElements = 1;
    for (ByteReader in(pairs); !in.Rest().empty();)
    {
        const auto bounds = in.Read<Bounds>();
        const int64_t nExtent = int64_t(bounds.nUpper) - bounds.nLower + 1;
        if (nExtent < 0)
            return std::nullopt;
        nElements = std::min<uint64_t>(nElements * nExtent, UINT32_MAX);
    }
    return nElements;
}

void Move(Bytes from, uint8_t* pTo)
{
    if (!from.empty())
        std::memmove(pTo, from.data(), from.size());
}

} // namespace

CMethodCallLayout::CMethodCallLayout(const MethodDescriptor& method, uint32_t nReturnLength)
    : m_method(method), m_nReturnLength(nReturnLength != 0 ? nReturnLength : method.returnSize)
{
}

OvxError CMethodCallLayout::BindParameters(Bytes input, MutableBytes output)
{
    // A method may write to an input that it gets by reference.
    m_input = {const_cast<uint8_t*>(input.data()), input.size()};
    m_output = output;
    const OvxError error = Bind(input.size(), output.size());
    if (Failed(error))
        return error;
    for (const Slot& slot : m_slots)
    {
        if (slot.bByReference && !slot.nInputAt)
            std::ranges::fill(OutputOf(slot), 0);
    }
    return OvxError::None;
}

OvxError CMethodCallLayout::AllocateDataAreas()
{
    m_input = m_output = {};
    if (const OvxError error = Bind(UINT32_MAX, UINT32_MAX); Failed(error))
        return error;
    if (!m_dataAreas.Allocate(uint64_t(m_nInputSize) + std::max(m_nOutputSize, m_nReturnLength)))
        return OvxError::NoMemory;
    m_input = MutableBytes(m_dataAreas).first(m_nInputSize);
    m_output = MutableBytes(m_dataAreas).subspan(m_nInputSize);
    return OvxError::None;
}

OvxError CMethodCallLayout::Bind(size_t nInputRoom, size_t nOutputRoom)
{
    if (std::max(uint32_t(m_method.returnSize), m_nReturnLength) > nOutputRoom)
        return OvxError::InvalidSize;
    m_nInputRoom = nInputRoom;
    m_nOutputRoom = nOutputRoom;
    m_nInputSize = 0;
    m_nOutputSize = m_method.returnSize;

    size_t nSlots = m_nNextBoundsSlot = m_method.parameterCount;
    for (const ParameterDescriptor& parameter : m_method.Parameters())
        nSlots += parameter.DimensionCount() > 0 ? 1 : 0;
    if (nSlots > INLINE_SLOTS && !m_heapSlots.Allocate(nSlots))
        return OvxError::NoMemory;
    m_slots = {nSlots > INLINE_SLOTS ? m_heapSlots.data() : m_inlineSlots.data(), nSlots};
    std::ranges::fill(m_slots, Slot());

    uint32_t nIndex = 0;
    for (const ParameterDescriptor& parameter : m_method.Parameters())
    {
        if (const OvxError error = BindParameter(parameter, nIndex++); Failed(error))
            return error;
    }
    return OvxError::None;
}

OvxError CMethodCallLayout::BindParameter(const ParameterDescriptor& parameter, uint32_t nIndex)
{
    Slot& slot = m_slots[nIndex];
    slot.nAlignSize = parameter.alignSize;
    slot.bByReference = parameter.Has(ParameterFlag::Sized);
    slot.bInputMissing = parameter.Has(ParameterFlag::Input);

    uint64_t nElements = 1;
    if (HasCountParameter(parameter, nIndex))
    {
        const std::optional<uint32_t> nCount = ReadCount(parameter, false);
        if (!nCount)
            return OvxError::InvalidParameter;
        nElements = *nCount;
    }
    else if (slot.bByReference && parameter.DimensionCount() > 0)
    {
        if (const OvxError error = BindBounds(parameter, slot, nElements); Failed(error))
            return error;
    }
    const bool bFits = Place(slot, nElements * parameter.size, parameter.Has(ParameterFlag::Input),
                             parameter.Has(ParameterFlag::Output));
    return bFits ? OvxError::None : OvxError::InvalidSize;
}

OvxError CMethodCallLayout::BindBounds(const ParameterDescriptor& parameter, Slot& slot, uint64_t& nElements)
{
    if (m_input.empty())
        return OvxError::InvalidParameter;
    Slot& boundsSlot = m_slots[m_nNextBoundsSlot++];
    boundsSlot.nAlignSize = alignof(Bounds);
    slot.nBoundsLength = parameter.DimensionCount() * sizeof(Bounds);
    if (!Place(boundsSlot, slot.nBoundsLength, true, parameter.Has(ParameterFlag::Output)))
        return OvxError::InvalidSize;

    const std::optional<uint64_t> nSpanned = CountElements(InputOf(boundsSlot));
    if (!nSpanned)
        return OvxError::InvalidSize;
    nElements = *nSpanned;
    return OvxError::None;
}

bool CMethodCallLayout::Place(Slot& slot, uint64_t nLength, bool bInput, bool bOutput)
{
    if (nLength > UINT32_MAX || (bInput && nLength > m_nInputRoom - m_nInputSize) ||
        (bOutput && nLength > m_nOutputRoom - m_nOutputSize))
        return false;
    slot.nLength = slot.nUsedLength = uint32_t(nLength);
    if (bInput)
        slot.nInputAt = std::exchange(m_nInputSize, m_nInputSize + slot.nLength);
    if (bOutput)
        slot.nOutputAt = std::exchange(m_nOutputSize, m_nOutputSize + slot.nLength);
    return true;
}

std::optional<uint32_t> CMethodCallLayout::ReadCount(const ParameterDescriptor& parameter,
                                                     bool bAfterCall) const
{
    const Slot& slot = m_slots[parameter.lengthIs - 1];
    if (!slot.nInputAt || m_input.empty())
        return std::nullopt;

    ByteReader in(bAfterCall && slot.nOutputAt ? OutputOf(slot) : InputOf(slot));
    const uint32_t nSize = m_method.Parameters().At(parameter.lengthIs - 1)->size;
    const uint64_t nCount = nSize == 1 ? in.U8() : nSize == 2 ? in.U16() : nSize == 4 ? in.U32() : in.U64();
    if (!in.Ok() || nSize > sizeof(uint64_t) || !std::has_single_bit(nSize))
        return std::nullopt;
    return uint32_t(std::min<uint64_t>(nCount, UINT32_MAX));
}

const ParameterDescriptor* CMethodCallLayout::FirstMissingInput() const
{
    const auto missing = std::ranges::find(m_slots, true, &Slot::bInputMissing);
    return missing != m_slots.end() ? m_method.Parameters().At(uint32_t(missing - m_slots.begin())) : nullptr;
}

MutableBytes CMethodCallLayout::InputOf(const Slot& slot) const
{
    return slot.nInputAt ? m_input.subspan(*slot.nInputAt, slot.nLength) : OutputOf(slot);
}

MutableBytes CMethodCallLayout::OutputOf(const Slot& slot) const
{
    return slot.nOutputAt ? m_output.subspan(*slot.nOutputAt, slot.nLength) : MutableBytes();
}

MutableBytes CMethodCallLayout::FinishOutput()
{
    // The counts are all read before any output moves.
    uint32_t nIndex = 0;
    for (const ParameterDescriptor& parameter : m_method.Parameters())
    {
        Slot& slot = m_slots[nIndex];
        if (slot.bByReference && slot.nInputAt && slot.nOutputAt)
            Move(InputOf(slot), OutputOf(slot).data());
        const auto use = [&](uint64_t nElements) {
            slot.nUsedLength = uint32_t(std::min<uint64_t>(nElements * parameter.size, slot.nLength));
        };
        if (HasCountParameter(parameter, nIndex++))
            use(ReadCount(parameter, true).value_or(0));
        else if (slot.nBoundsLength != 0 && slot.nOutputAt)
            use(CountElements(m_output.subspan(*slot.nOutputAt - slot.nBoundsLength, slot.nBoundsLength))
                    .value_or(0));
    }

    size_t nEnd = m_method.returnSize;
    for (const Slot& slot : m_slots.first(m_method.parameterCount))
    {
        if (!slot.nOutputAt)
            continue;
        const Bytes used =
            m_output.subspan(*slot.nOutputAt - slot.nBoundsLength, slot.nBoundsLength + slot.nUsedLength);
        Move(used, m_output.data() + nEnd);
        nEnd += used.size();
    }
    return m_output.first(nEnd);
}

} // namespace km
