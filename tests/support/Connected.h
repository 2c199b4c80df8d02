#pragma once

#include "framework/ModuleFactory.h"
#include "host/Runtime.h"

#include <gtest/gtest.h>

namespace km
{

/// A fixture whose process is a module connected and attached to the host. At the end it expects every
/// block, packet and reference back.
struct Connected : testing::Test
{
    Connected()
    {
        int32_t nResult = 0;
        factory.Connect(runtime.Context());
        factory.Attach(0, nResult);
    }

    ~Connected() override
    {
        factory.Detach(0, 0);
        factory.Disconnect();
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
        EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
    }

    host::Runtime runtime;
    CModuleFactoryImpl factory;
};

} // namespace km
