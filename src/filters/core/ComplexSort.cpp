#include "filters/core/ComplexSort.h"

#include "filters/core/GrowArray.h"

namespace km
{
namespace
{

using Range = std::span<Complex>;

constexpr size_t INSERTION_SORT_LIMIT = 16;

bool Less(Complex a, Complex b)
{
    return a.re < b.re || (a.re == b.re && a.im < b.im);
}

void Order(Complex& a, Complex& b)
{
    if (Less(b, a))
        std::swap(a, b);
}

void InsertionSort(Range range)
{
    for (size_t i = 1; i < range.size(); ++i)
    {
        for (size_t j = i; j > 0 && Less(range[j], range[j - 1]); --j)
            std::swap(range[j], range[j - 1]);
    }
}

/// Splits around the median of the first, the middle and the last value, and gives that pivot's place.
size_t Partition(Range range)
{
    const size_t nLast = range.size() - 1;
    Complex& pivot = range[nLast];
    Order(range[0], pivot);
    Order(pivot, range[nLast / 2]);
    Order(range[0], pivot);

    size_t i = 0;
    size_t j = nLast;
    for (;;)
    {
        while (i < nLast && Less(range[i], pivot))
            ++i;
        do
            --j;
        while (j > 0 && Less(pivot, range[j]));
        if (i >= j)
            break;
        std::swap(range[i], range[j]);
    }
    std::swap(range[i], pivot);
    return i;
}

} // namespace

void SortComplex(std::span<Complex> values)
{
    CGrowArray<Range> waiting;
    if (values.size() > INSERTION_SORT_LIMIT)
        waiting.reserve(values.size() - 1);

    Range range = values;
    for (;;)
    {
        while (range.size() > INSERTION_SORT_LIMIT)
        {
            const size_t nPivot = Partition(range);
            const Range left = range.first(nPivot);
            const Range right = range.subspan(nPivot + 1);
            const bool bLeftWaits = left.size() > right.size();
            waiting.push_back(bLeftWaits ? left : right);
            range = bLeftWaits ? right : left;
        }
        InsertionSort(range);
        if (waiting.empty())
            return;
        range = waiting[waiting.size() - 1];
        waiting.resize(waiting.size() - 1);
    }
}

} // namespace km
