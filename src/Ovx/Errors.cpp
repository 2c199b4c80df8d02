#include "Ovx/Errors.h"

namespace km
{

OvxError HResultToOvxError(HRESULT hr)
{
    constexpr uint32_t CODE_BITS = 0xFFFF;

    if (Succeeded(hr))
        return OvxError::None;
    return (uint32_t(hr) & ~CODE_BITS) == OVX_ERROR_FAMILY ? OvxError(hr & CODE_BITS) : OvxError::Generic;
}

} // namespace km
