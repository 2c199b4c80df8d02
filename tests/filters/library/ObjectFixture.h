/*
 * Provides the fixtures and helpers that the tests of the filter library share. `LoadedModule`
 * loads the module into a new runtime and checks at destruction that everything came back;
 * `ObjectFixture` adds one object of the class under test with its interfaces and wrapper. A test
 * drives the object with `Walk` and `SetLevel`, and `TearDown` brings it back to INIT before the
 * members release it.
 */
#pragma once

#include "FilterClasses.h"
#include "host/Module.h"
#include "host/ParameterList.h"

#include <gtest/gtest.h>

#include <optional>

namespace km::classes
{

using enum ObjState;
using host::ParameterList;

constexpr ObjectId OBJECT_ID = 0x01010010;
constexpr Block INPUT = {1, -2, 4, 8, 0.5, -3};

/// The loaded library. Whatever a test does, all memory and all references must have come back at its end.
struct LoadedModule : testing::Test
{
    ~LoadedModule() override
    {
        // Members of derived fixtures are already destroyed here, so their references are gone.
        // The module has to go next, while `runtime` still exists to be asked for leftovers.
        module.reset();
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
        EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));
    }

    host::Runtime runtime;
    host::ObjectServer& server = runtime.objectServer;
    // Must stay declared after `runtime`, which it is built with.
    std::optional<host::Module> module{std::in_place, runtime, KMFILTER_MODULE_PATH};
};

/// A new object of one of the eight classes.
struct ObjectFixture : LoadedModule, testing::WithParamInterface<FilterClass>
{
    void SetUp() override
    {
        object = server.Create<IRuntimeObject>(GetParam().classId);
        ASSERT_TRUE(object);
        filter = GetParam().Open(object.Get());
        areas = QueryAs<IDataAreaAccess>(object.Get());
        parameters = QueryAs<IParameterAccess>(object.Get());
        ASSERT_TRUE(areas && parameters);
    }

    void TearDown() override
    {
        // GoogleTest also calls this after a fatal failure in `SetUp`, when there may be no
        // object.
        if (!object)
            return;
        EXPECT_EQ(Walk(INIT), S_OK);
        EXPECT_EQ(State(), INIT);
    }

    HRESULT Walk(ObjState target) { return object->SetObjState(target, &server, nullptr); }
    HRESULT Walk(ObjState target, const ParameterList& list)
    {
        return object->SetObjState(target, &server, list.Get());
    }

    ObjState State() const
    {
        ObjState state{};
        EXPECT_EQ(object->GetObjState(&state), S_OK);
        return state;
    }

    // The 2 is the size of the value in bytes and has to match `int16_t`.
    void SetLevel(int16_t nLevel) { EXPECT_EQ(parameters->WritePara(PID_LogLevel, 2, &nLevel), S_OK); }

    int16_t Level() const
    {
        int16_t nLevel = -1;
        uint32_t nLength = 2;
        EXPECT_EQ(parameters->ReadPara(PID_LogLevel, &nLength, &nLevel), S_OK);
        return nLevel;
    }

    CInterfacePtr<IRuntimeObject> object;
    CInterfacePtr<IDataAreaAccess> areas;
    CInterfacePtr<IParameterAccess> parameters;
    std::unique_ptr<Filter> filter;
};

/// Feeds a steady input for long enough that every class settles, and expects the steady output.
inline void ExpectSettles(Filter& filter, double fSteadyGain)
{
    // 100 blocks are 300 samples per channel, while the longest time constant, T3, spans 0.004 *
    // 1000 = 4. The channels get different inputs, so mixed-up channels show: a gain of 3 must
    // give 3 and -15.
    Block out{};
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(filter.Run({1, 1, 1, -5, -5, -5}, out), S_OK);
    EXPECT_NEAR(out.front(), fSteadyGain, 1e-9);
    EXPECT_NEAR(out.back(), -5 * fSteadyGain, 1e-9);
}

// GoogleTest allows just letters, digits and underscores in these names, so a new row's `pName`
// has to keep to them.
inline std::string NameOfClass(const testing::TestParamInfo<FilterClass>& info)
{
    return info.param.pName;
}

// GoogleTest finds this by its name and argument type, so it has to stay in the namespace of
// `FilterClass`.
inline void PrintTo(const FilterClass& filterClass, std::ostream* pOut)
{
    *pOut << filterClass.pName;
}

} // namespace km::classes
