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

/// For each run length of `RUN`, 2 `RUN`, ... below `END`: exchanges the odd runs of that many lanes of row i
/// for the even runs of row i + that length. On a square these exchanges mirror it at its diagonal; they
/// commute, so they may come in any order.
template <size_t RUN, size_t END, class V, size_t ROWS>
void TransposeRuns(V (&rows)[ROWS])
{
    if constexpr (RUN < END)
    {
        Unrolled<ROWS>([&](auto i) {
            if constexpr ((i & RUN) == 0)
                ExchangeRuns<RUN>(rows[i], rows[i + RUN], std::make_index_sequence<LANE_COUNT<V>>());
        });
        TransposeRuns<2 * RUN, END>(rows);
    }
}

/// The lower and the upper half of a group of lanes.
template <class V>
using HalfOf = Lanes<LANE_COUNT<V> / 2>;

template <class V>
V Join(const HalfOf<V>& lower, const HalfOf<V>& upper)
{
    if constexpr (LANE_COUNT<V> == 2)
        return V{lower, upper};
    else
        return [&]<size_t... I>(std::index_sequence<I...>)
        {
            return __builtin_shufflevector(lower, upper, I...);
        }
    (std::make_index_sequence<LANE_COUNT<V>>());
}

/// Stores the lower (`HALF` 0) or the upper half of the lanes. Copying the bytes lets the upper half go
/// straight from the group to memory, where taking it out as a value would shuffle it down first.
template <size_t HALF, class V>
void StoreHalf(double* pValues, const V& lanes)
{
    constexpr size_t BYTES = sizeof lanes / 2;
    std::memcpy(pValues, reinterpret_cast<const unsigned char*>(&lanes) + HALF * BYTES, BYTES);
}

/// Loads the square of `WIDTH` rows of `WIDTH` values that start `nStride` apart, and gives its columns:
/// column i holds value i of every row. Loading halves of rows into the halves of a group costs less than the
/// shuffles across halves that would exchange them.
template <class V, size_t WIDTH>
void LoadColumns(const double* pRows, size_t nStride, V (&columns)[WIDTH])
{
    if constexpr (WIDTH == 1)
        columns[0] = LoadLanes<V>(pRows);
    else
    {
        constexpr size_t HALF = WIDTH / 2;
        using H = HalfOf<V>;
        Unrolled<HALF>([&](size_t i) {
            const double* pUpper = pRows + i * nStride;
            const double* pLower = pUpper + HALF * nStride;
            columns[i] = Join<V>(LoadLanes<H>(pUpper), LoadLanes<H>(pLower));
            columns[HALF + i] = Join<V>(LoadLanes<H>(pUpper + HALF), LoadLanes<H>(pLower + HALF));
        });
        TransposeRuns<1, HALF>(columns);
    }
}

/// The inverse of `LoadColumns`: stores value i of every row from column i.
template <class V, size_t WIDTH>
void StoreColumns(double* pRows, size_t nStride, V (&columns)[WIDTH])
{
    if constexpr (WIDTH == 1)
        StoreLanes(pRows, columns[0]);
    else
    {
        constexpr size_t HALF = WIDTH / 2;
        TransposeRuns<1, HALF>(columns);
        Unrolled<HALF>([&](size_t i) {
            double* pUpper = pRows + i * nStride;
            double* pLower = pUpper + HALF * nStride;
            StoreHalf<0>(pUpper, columns[i]);
            StoreHalf<1>(pLower, columns[i]);
            StoreHalf<0>(pUpper + HALF, columns[HALF + i]);
            StoreHalf<1>(pLower + HALF, columns[HALF + i]);
        });
    }
}

} // namespace km
