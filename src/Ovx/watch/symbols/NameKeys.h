#pragma once

#include "Ovx/watch/symbols/NameOrder.h"
#include "Ovx/watch/symbols/SymbolServer.h"

namespace km
{

/// The names of a large index in short, so that a search halves arrays of integers and reads a name only at
/// its end: the beginning that all names share, and for each element the `NameKey` of the bytes behind it,
/// with its entry. Every `STRIDE`-th key comes again in a list short enough to stay in the cache. A lookup
/// then waits for memory a few times however far the names lie from one another. An index whose keys found
/// no memory is searched by its names, with the same answers.
template <class Element>
class NameKeys
{
public:
    /// Sorts the index as `SortByName` does, and keys it.
    void Sort(std::span<Element> index, ServerMemory memory)
    {
        m_pIndex = nullptr;
        m_shared = {};
        const size_t nSamples = (index.size() + STRIDE - 1) / STRIDE;
        if (index.empty() || !m_keys.Allocate(index.size(), memory) || !m_samples.Allocate(nSamples, memory))
        {
            m_keys.Free();
            return SortByName(index, memory);
        }
        bool bSorted = true;
        const size_t nShared = KeyNames(index, bSorted);
        if (!bSorted)
            SortKeyedIndex(index, std::span(m_keys));
        for (size_t i = 0; i < nSamples; ++i)
            m_samples[i] = m_keys[i * STRIDE].nKey;
        m_pIndex = index.data();
        m_shared = index.front().pEntry->Name().substr(0, nShared);
    }

    /// As `FindByName`, in the index that was sorted last.
    template <class Found>
    Found* Find(std::span<Found> index, std::string_view name) const
    {
        return Find(index, name, [](size_t) {});
    }

    /// As `Find`. `candidate` hears the place in the index of the element that may be found, before its name
    /// is read, so that a caller may ask for the memory that it will read next.
    template <class Found, class Candidate>
    Found* Find(std::span<Found> index, std::string_view name, Candidate candidate) const
    {
        if (m_keys.empty() || index.data() != m_pIndex || index.size() != m_keys.size())
            return FindByName(index, name);
        if (name.size() < m_shared.size() || !IsSameName(name.substr(0, m_shared.size()), m_shared))
            return nullptr;

        const uint64_t nKey = NameKey(name, m_shared.size());
        const size_t nFirst = LowerBound(nKey);
        if (nFirst == m_keys.size() || m_keys[nFirst].nKey != nKey)
            return nullptr;
        // The element comes with its name, not after it.
        __builtin_prefetch(&index[nFirst]);
        candidate(nFirst);
        // The elements of one key are few in all but odd tables: gallop to the end of their run.
        size_t nLast = nFirst;
        size_t nStep = 1;
        for (; nLast + nStep < m_keys.size() && m_keys[nLast + nStep].nKey == nKey; nStep *= 2)
            nLast += nStep;
        const size_t nEnd = std::min(m_keys.size(), nLast + nStep);
        const auto found = std::partition_point(
            m_keys.begin() + nFirst, m_keys.begin() + nEnd, [&](const KeyedEntry<Element>& keyed) {
                return keyed.nKey == nKey && CompareNames(keyed.pEntry->Name(), name) < 0;
            });
        return found != m_keys.begin() + nEnd && found->nKey == nKey &&
                       IsSameName(found->pEntry->Name(), name)
                   ? &index[size_t(found - m_keys.begin())]
                   : nullptr;
    }

private:
    static constexpr size_t STRIDE = 8;
    static constexpr size_t CACHE_LINE = 64;

    /// Keys the names of the index in its order, in one walk over them: a large table's lie all over memory.
    /// Answers how many bytes they all share, and whether they are in name order already. A key taken while
    /// the shared beginning was still longer is taken again at the end.
    size_t KeyNames(std::span<Element> index, bool& bSorted)
    {
        const std::string_view first = index.front().pEntry->Name();
        size_t nShared = first.size();
        size_t nStale = 0; // The keys before it were taken behind a longer beginning.
        for (size_t i = 0; i < index.size(); ++i)
        {
            const std::string_view name = index[i].pEntry->Name();
            if (i != 0 && bSorted && PrecedesByName(index[i], index[i - 1]))
                bSorted = false;
            if (const size_t nAlike = platform::LengthAlikeIgnoringAsciiCase(name, first.substr(0, nShared));
                nAlike < nShared)
            {
                nShared = nAlike;
                nStale = i;
            }
            m_keys[i] = {NameKey(name, nShared), index[i].pEntry};
        }
        for (size_t i = 0; i < nStale; ++i)
            m_keys[i].nKey = NameKey(index[i].pEntry->Name(), nShared);
        return nShared;
    }

    /// The first key not below `nKey`.
    size_t LowerBound(uint64_t nKey) const
    {
        // Below the first sample that is not below the key lies a stride of keys that are.
        const size_t nSample = size_t(std::ranges::lower_bound(m_samples, nKey) - m_samples.begin());
        const size_t nFrom = nSample == 0 ? 0 : (nSample - 1) * STRIDE;
        const size_t nTo = std::min(m_keys.size(), nSample * STRIDE);
        // A stride spans a few cache lines: ask for all of them at once rather than one after another.
        const auto* pStride = reinterpret_cast<const char*>(m_keys.begin() + nFrom);
        for (size_t nByte = 0; nByte < STRIDE * sizeof(KeyedEntry<Element>); nByte += CACHE_LINE)
            __builtin_prefetch(pStride + nByte);
        __builtin_prefetch(pStride + STRIDE * sizeof(KeyedEntry<Element>) - 1);
        return size_t(
            std::lower_bound(m_keys.begin() + nFrom, m_keys.begin() + nTo, nKey,
                             [](const KeyedEntry<Element>& keyed, uint64_t n) { return keyed.nKey < n; }) -
            m_keys.begin());
    }

    const Element* m_pIndex = nullptr;
    std::string_view m_shared; ///< In the first name, which lives as long as the index.
    ServerArray<KeyedEntry<Element>> m_keys;
    ServerArray<uint64_t> m_samples; ///< Every `STRIDE`-th key again.
};

} // namespace km
