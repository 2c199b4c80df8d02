#include "Ovx/watch/access/MethodCall.h"

#include "os/Call.h"

namespace km
{
namespace
{

using Slot = CMethodCallLayout::Slot;

constexpr uint64_t MAX_FRAME_SIZE = 0x10000;

/// Visits each slot with its offset in the frame, the return value's as null. Gives the frame's size.
template <class Visit>
uint64_t WalkFrame(CMethodCallLayout& layout, Visit visit)
{
    uint64_t nEnd = sizeof(void*);
    const auto place = [&](const Slot* pSlot, uint32_t nAlignSize, uint32_t nLength) {
        nEnd = AlignParamOffset(nEnd, nAlignSize);
        visit(pSlot, size_t(nEnd));
        nEnd += nLength;
    };
    const auto placeSlots = [&](bool bPassed) {
        for (const Slot& slot : layout.Slots())
        {
            if (slot.IsPassed() != bPassed)
                continue;
            if (slot.bByReference)
                place(&slot, sizeof(void*), sizeof(void*));
            else
                place(&slot, slot.nAlignSize, slot.nLength);
        }
    };

    placeSlots(true);
    place(nullptr, layout.Method().returnAlignSize, layout.ReturnLength());
    placeSlots(false);
    return nEnd;
}

} // namespace

void* FindMethodFunction(const MethodDescriptor& method, const void* pObject)
{
    const auto* pTable = Load<void* const*>(pObject);
    return pTable ? pTable[method.slot] : nullptr;
}

OvxError InvokeWithParamFrame(void* pFunction, void* pObject, CMethodCallLayout& layout)
{
    if (!pFunction || !pObject)
        return OvxError::InvalidParameter;
    const uint64_t nSize = WalkFrame(layout, [](const Slot*, size_t) {});
    OsArray<uint8_t> frame;
    if (nSize > MAX_FRAME_SIZE || !frame.Allocate(nSize))
        return OvxError::NoMemory;

    Store(frame.data(), pObject);
    WalkFrame(layout, [&](const Slot* pSlot, size_t nOffset) {
        if (pSlot && pSlot->bByReference)
            Store(frame.data() + nOffset, layout.InputOf(*pSlot).data());
        else if (pSlot && pSlot->IsPassed())
            std::ranges::copy(layout.InputOf(*pSlot), frame.data() + nOffset);
    });

    CallWithParamBlock(pFunction, frame.data(), uint32_t(nSize));

    WalkFrame(layout, [&](const Slot* pSlot, size_t nOffset) {
        if (pSlot && pSlot->bByReference)
            return;
        const MutableBytes output = pSlot ? layout.OutputOf(*pSlot) : layout.ReturnValue();
        std::copy_n(frame.data() + nOffset, output.size(), output.begin());
    });
    return OvxError::None;
}

OvxError CallMethod(const MethodDescriptor& method, void* pObject, Bytes input, MutableBytes& output,
                    const CallOptions& options)
{
    if (!pObject)
        return OvxError::AccessNotPermitted;
    void* pFunction = FindMethodFunction(method, pObject);
    if (!pFunction)
        return OvxError::InvalidState;

    CMethodCallLayout layout(method, options.bReturnFillsOutput ? uint32_t(output.size()) : 0);
    if (const OvxError error = layout.BindParameters(input, output); Failed(error))
        return error;
    if (layout.InputSize() != input.size())
        return OvxError::InvalidSize;
    if (!method.Has(MethodFlag::Callable))
        return OvxError::ServiceNotSupported;

    if (options.bAdjustObject)
        pObject = static_cast<uint8_t*>(pObject) - *Load<const intptr_t*>(pObject);
    if (const OvxError error = InvokeWithParamFrame(pFunction, pObject, layout); Failed(error))
        return error;
    output = layout.FinishOutput();
    return OvxError::None;
}

} // namespace km
