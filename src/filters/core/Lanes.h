#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace km
{

template <size_t WIDTH>
struct LanesOf
{
    using Type [[gnu::vector_size(WIDTH * sizeof(double))]] = double;
};

template <>
struct LanesOf<1>
{
    using Type = double;
};

/// One value of each of `WIDTH` neighbouring channels. Every lane rounds as a `double` does.
template <size_t WIDTH>
using Lanes = typename LanesOf<WIDTH>::Type;

template <class V>
constexpr size_t LANE_COUNT = sizeof(V) /
                              sizeof(double); // NOLINT(bugprone-sizeof-expression): V may be double

/// Calls `step` with the compile-time constants 0 to `COUNT - 1`. An array that is only indexed by them can
/// live in registers.
template <size_t COUNT, class Step>
void Unrolled(Step step)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (step(std::integral_constant<size_t, I>()), ...);
    }
    (std::make_index_sequence<COUNT>());
}

/// Like `StoreLanes`, needs no more alignment than a `double` does.
template <class V>
V LoadLanes(const double* pValues)
{
    V lanes;
    std::memcpy(&lanes, pValues, sizeof lanes);
    return lanes;
}

template <class V>
void StoreLanes(double* pValues, const V& lanes)
{
    std::memcpy(pValues, &lanes, sizeof lanes);
}

// A plain access keeps a single lane in a floating-point register, where `memcpy` takes it through an integer
// one.

template <>
inline double LoadLanes(const double* pValues)
{
    return *pValues;
}

inline void StoreLanes(double* pValues, double lane)
{
    *pValues = lane;
}

/// Takes the lanes from values that lie `nStride` apart.
template <class V>
V GatherLanes(const double* pValues, size_t nStride)
{
    return [&]<size_t... I>(std::index_sequence<I...>)
    {
        return V{pValues[I * nStride]...};
    }
    (std::make_index_sequence<LANE_COUNT<V>>());
}

template <class V>
void ScatterLanes(double* pValues, size_t nStride, const V& lanes)
{
    if constexpr (std::is_same_v<V, double>)
        *pValues = lanes;
    else
        Unrolled<LANE_COUNT<V>>([&](size_t i) { pValues[i * nStride] = lanes[i]; });
}

/// Exchanges the odd runs of `RUN` lanes of `a` for the even runs of `b`.
template <size_t RUN, class V, size_t... I>
void ExchangeRuns(V& a, V& b, std::index_sequence<I...>)
{
    constexpr size_t WIDTH = sizeof...(I);
    const V evenRuns = __builtin_shufflevector(a, b, (I & RUN ? WIDTH + I - RUN : I)...);
    b = __builtin_shufflevector(a, b, (I & RUN ? WIDTH + I : I + RUN)...);
    a = evenRuns;
}

/// Mirrors a square of values at its diagonal: first every square of 2 by 2, then those of 4 by 4, and so on.
template <size_t RUN = 1, class V, size_t WIDTH>
void Transpose(V (&rows)[WIDTH])
{
    if constexpr (RUN < WIDTH)
    {
        Unrolled<WIDTH>([&](auto i) {
            if constexpr ((i & RUN) == 0)
                ExchangeRuns<RUN>(rows[i], rows[i + RUN], std::make_index_sequence<WIDTH>());
        });
        Transpose<2 * RUN>(rows);
    }
}

} // namespace km
