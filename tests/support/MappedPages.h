#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sys/mman.h>
#include <unistd.h>

namespace km
{

/// Pages side by side, each with its own protection, so that where memory ends is the system's to say and
/// not a sanitizer's.
class MappedPages
{
public:
    explicit MappedPages(std::initializer_list<int> protections)
        : m_nPageSize(size_t(sysconf(_SC_PAGESIZE))), m_nCount(protections.size())
    {
        void* pStart =
            mmap(nullptr, m_nPageSize * m_nCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(pStart, MAP_FAILED);
        m_pStart = static_cast<uint8_t*>(pStart);
        size_t i = 0;
        for (const int nProtection : protections)
            EXPECT_EQ(mprotect(Page(i++), m_nPageSize, nProtection), 0);
    }

    MappedPages(const MappedPages&) = delete;
    MappedPages& operator=(const MappedPages&) = delete;
    ~MappedPages() { munmap(m_pStart, m_nPageSize * m_nCount); }

    uint8_t* Page(size_t i) const { return m_pStart + i * m_nPageSize; }
    /// The address `nBefore` bytes before the end of page `i`.
    uint8_t* EndOf(size_t i, size_t nBefore) const { return Page(i + 1) - nBefore; }
    size_t PageSize() const { return m_nPageSize; }

    /// Lets the test fill a page that it means to be read-only.
    void Protect(size_t i, int nProtection) const
    {
        EXPECT_EQ(mprotect(Page(i), m_nPageSize, nProtection), 0);
    }

private:
    size_t m_nPageSize;
    size_t m_nCount;
    uint8_t* m_pStart = nullptr;
};

} // namespace km
