#include "filters/core/LaneWidth.h"

namespace km
{

LaneWidth WidestLanes()
{
#ifdef __x86_64__
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return LaneWidth::Eight;
    return __builtin_cpu_supports("avx2") ? LaneWidth::Four : LaneWidth::Two;
#else
    return LaneWidth::One;
#endif
}

} // namespace km
