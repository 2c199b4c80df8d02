#pragma once

#include "host/Runtime.h"
#include "os/Memory.h"

#include <gtest/gtest.h>

namespace km
{

/// A fixture that routes module memory to the host's allocator, and expects all of it back at the end.
struct OnRuntimeMemory : testing::Test
{
    OnRuntimeMemory() { CountInstanceUp(runtime.router.Root()); }

    ~OnRuntimeMemory() override
    {
        CountInstanceDown();
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
    }

    host::Runtime runtime;
};

} // namespace km
