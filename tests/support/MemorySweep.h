#pragma once

#include "host/Allocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace km::sweep
{

enum class Refusal
{
    Once,       ///< The n-th request is refused, and no other.
    FromThenOn, ///< The n-th request and every one after it are refused.
};

/// What a step saw.
enum class Outcome
{
    Done,    ///< It succeeded, and what it read was right.
    Short,   ///< It answered the lack of memory that it documents, and changed nothing that it cannot redo.
    Unknown, ///< Anything else, which has already been reported as a failure.
};

/// Sorts a result into success, the documented answer to a lack of memory, or a failure.
template <class Result>
Outcome Judge(Result result, Result done, Result noMemory)
{
    if (result == done)
        return Outcome::Done;
    if (result == noMemory)
        return Outcome::Short;
    ADD_FAILURE() << "unexpected result " << std::hex << uint32_t(result);
    return Outcome::Unknown;
}

/// For a step that never runs short.
template <class Result>
Outcome Judge(Result result, Result done)
{
    return Judge(result, done, done);
}

/// One run of a scenario, its steps in order. The allocator refuses the n-th request from the start of the
/// run, once or from then on. The first step that answers a lack of memory is repeated with memory back and
/// must then succeed, as must every step after it.
class RefusingRun
{
public:
    RefusingRun(host::Allocator& allocator, Refusal refusal, uint64_t nRefused)
        : m_allocator(allocator), m_nStart(allocator.Requests()), m_nRefused(nRefused), m_refusal(refusal)
    {
        if (refusal == Refusal::Once)
            allocator.FailOnce(nRefused);
        else
            allocator.FailFrom(nRefused);
    }

    ~RefusingRun() { m_allocator.StopFailing(); }

    RefusingRun(const RefusingRun&) = delete;
    RefusingRun& operator=(const RefusingRun&) = delete;

    /// Whether a request has been refused, and memory is not back yet.
    bool Refused() const { return !m_bRecovered && Requests() > m_nRefused; }

    /// Whether the memory for an answer that has not come may have been refused: the refused request is the
    /// latest one, or every request is refused.
    bool MayHaveRefusedTheAnswer() const
    {
        return Refused() && (m_refusal == Refusal::FromThenOn || Requests() == m_nRefused + 1);
    }

    /// Runs the step, and repeats it once memory is back when it ran short. True when it is done at last.
    bool Step(const char* pName, const std::function<Outcome()>& step)
    {
        SCOPED_TRACE(pName);
        Outcome outcome = step();
        if (outcome == Outcome::Short)
        {
            EXPECT_FALSE(m_bRecovered) << "ran short with memory back";
            EXPECT_GT(Requests(), m_nRefused) << "ran short before any request was refused";
            m_allocator.StopFailing();
            m_bRecovered = true;
            outcome = step();
        }
        EXPECT_EQ(outcome, Outcome::Done);
        return outcome == Outcome::Done;
    }

    /// True when the run never reached the refused request: a larger n refuses nothing either.
    bool Unhindered() const { return Requests() <= m_nRefused; }

private:
    uint64_t Requests() const { return m_allocator.Requests() - m_nStart; }

    host::Allocator& m_allocator;
    uint64_t m_nStart;
    uint64_t m_nRefused;
    Refusal m_refusal;
    bool m_bRecovered = false;
};

/// Runs `scenario(refusal, n)` for n = 0, 1, ... until a run has not reached its refused request, or a run
/// has failed. Gives the number of runs.
template <class Scenario>
uint64_t Sweep(Refusal refusal, Scenario scenario)
{
    for (uint64_t n = 0;; ++n)
    {
        SCOPED_TRACE(testing::Message()
                     << (refusal == Refusal::Once ? "refused once at " : "refused from ") << n);
        const bool bUnhindered = scenario(refusal, n);
        if (bUnhindered || testing::Test::HasFailure())
            return n + 1;
    }
}

} // namespace km::sweep
