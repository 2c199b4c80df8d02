/*
 * Checks how objects are found, created, identified and named. The `ClassMapTest` cases ask the
 * module's class provider directly and need no object, while the `IdentityTest` cases run on the
 * fixture's object once per class. Many out parameters are preset to a value that a correct call
 * must replace, so a call that forgets to write is noticed. The memory and references that a case
 * uses are checked again when the fixture is destroyed.
 */
#include "ObjectFixture.h"

namespace km::classes
{
namespace
{

using ClassMapTest = LoadedModule;
using IdentityTest = ObjectFixture;
INSTANTIATE_TEST_SUITE_P(, IdentityTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_F(ClassMapTest, ListsAndNamesTheClassesInOrder)
{
    const auto provider = server.ProviderOf(CLSID_CPT1);
    ASSERT_TRUE(provider);
    // The provider advances this index itself, so one variable has to serve the whole walk through
    // the list.
    uint32_t nIndex = 0;
    GUID classId{};
    std::vector<GUID> classIds;
    for (const FilterClass& row : CLASSES)
    {
        const char* pName = "";
        EXPECT_EQ(provider->GetNextClassId(&nIndex, &classId), S_OK);
        EXPECT_EQ(classId, row.classId);
        EXPECT_EQ(provider->GetClassName(&classId, &pName), S_OK);
        EXPECT_EQ(pName, std::string("KmFilter!") + row.pName);
        classIds.push_back(row.classId);
    }
    EXPECT_EQ(provider->GetNextClassId(&nIndex, &classId), S_FALSE);
    // The end of the list leaves the caller's id alone: it is still that of the last class.
    EXPECT_EQ(classId, CLSID_CIIRSos);
    EXPECT_EQ(server.ClassIds(), classIds);
}

TEST_F(ClassMapTest, RefusesBadRequestsWithoutAllocating)
{
    const auto provider = server.ProviderOf(CLSID_CPT1);
    const auto creator = QueryAs<IClassCreator>(provider.Get());
    ASSERT_TRUE(creator);
    GUID unknown = CLSID_CPT1;
    // One flipped bit in the last byte makes an id that a comparison of just the leading parts
    // would take for CPT1.
    unknown.Data4[7] ^= 1;
    const char* pName = nullptr;
    void* pObject = nullptr;
    const uint64_t nRequests = runtime.allocator.Requests();

    EXPECT_EQ(provider->GetClassName(&unknown, &pName), HRESULT(0x9811071C));
    EXPECT_EQ(provider->CreateInstance(&unknown, &IFilterPT1::IID, &pObject), HRESULT(0x9811071C));
    EXPECT_EQ(creator->CreateInstanceChecked(&CLSID_ModuleCtrl, &IFilterPT1::IID, &pObject),
              HRESULT(0x9811071C));
    EXPECT_EQ(provider->GetClassName(&CLSID_CPT1, nullptr), E_POINTER);
    EXPECT_EQ(provider->CreateInstance(nullptr, &IFilterPT1::IID, &pObject), E_POINTER);
    EXPECT_EQ(provider->CreateInstance(&CLSID_CPT1, nullptr, &pObject), E_POINTER);
    // This covers the refusals above. The two calls below come after it, since the last one really
    // creates an object.
    EXPECT_EQ(runtime.allocator.Requests(), nRequests);
    EXPECT_EQ(pObject, nullptr);

    EXPECT_EQ(provider->CreateInstance(&CLSID_CPT1, &IFilterPT1::IID, nullptr), E_POINTER);
    ASSERT_EQ(creator->CreateInstanceChecked(&CLSID_CPT1, &IFilterPT1::IID, &pObject), S_OK);
    // The caller holds the single reference, so releasing it leaves 0.
    EXPECT_EQ(static_cast<IFilterPT1*>(pObject)->Release(), 0u);
}

TEST_P(IdentityTest, IsCreatedOnlyWithItsOwnFilterInterfaceAndWithMemory)
{
    // The fixture's own object is already alive, so blocks are compared with this count and not
    // with 0.
    const size_t nBlocks = runtime.allocator.LiveBlocks();
    void* pObject = nullptr;
    for (const FilterClass& row : CLASSES)
    {
        const bool bOwn = row.iid == GetParam().iid;
        ASSERT_EQ(server.CreateInstance(GetParam().classId, row.iid, &pObject),
                  bOwn ? S_OK : HRESULT(0x9811071A));
        // `pObject` still has the released pointer from the round before. A refusal therefore has
        // to write null, or the line below would release a dead object.
        EXPECT_EQ(pObject != nullptr, bOwn);
        EXPECT_EQ(pObject ? static_cast<IFrameworkRoot*>(pObject)->Release() : 0, 0u);
        EXPECT_EQ(runtime.allocator.LiveBlocks(), nBlocks);
    }
    // Refuses the very next allocation, which creation cannot do without.
    runtime.allocator.FailOnce();
    EXPECT_EQ(server.CreateInstance(GetParam().classId, GetParam().iid, &pObject), HRESULT(0x9811070A));
}

TEST_P(IdentityTest, EveryInterfaceLeadsToEveryOtherAndSharesOneCount)
{
    const auto query = [](IFrameworkRoot* pFrom, const GUID& iid) {
        void* pAnswer = nullptr;
        EXPECT_EQ(pFrom->QueryInterface(&iid, &pAnswer), S_OK);
        CInterfacePtr<IFrameworkRoot> answer;
        // `QueryInterface` has already added a reference. `Attach` takes it over without adding
        // another, which would spoil the counts below.
        answer.Attach(static_cast<IFrameworkRoot*>(pAnswer));
        return answer;
    };
    for (const GUID& iid : {IFrameworkRoot::IID, IObjectBase::IID, IRuntimeObject::IID})
        EXPECT_EQ(query(object.Get(), iid).Get(), object.Get());

    const GUID iids[] = {IRuntimeObject::IID, IDataAreaAccess::IID, IParameterAccess::IID,
                         ILastMessageSource::IID, GetParam().iid};
    object->AddRef();
    // There is no getter for the count, so it is read from what `Release` returns. It includes the
    // references that the fixture holds.
    const uint32_t nCount = object->Release();
    for (const GUID& fromIid : iids)
    {
        const auto from = query(object.Get(), fromIid);
        for (const GUID& iid : iids)
            EXPECT_EQ(query(from.Get(), iid).Get(), query(object.Get(), iid).Get());
        // `from` holds one reference and `AddRef` adds one: nCount + 2, then nCount + 1 after
        // `Release`. An interface with a count of its own would give other numbers.
        EXPECT_EQ(from->AddRef(), nCount + 2);
        EXPECT_EQ(from->Release(), nCount + 1);

        // Any pointer other than null will do here; the refused query has to overwrite it.
        void* pAnswer = this;
        EXPECT_EQ(from->QueryInterface(&IRtLogger::IID, &pAnswer), HRESULT(0x9811071A));
        EXPECT_EQ(pAnswer, nullptr);
    }
}

TEST_P(IdentityTest, KeepsItsIds)
{
    GUID classId{};
    EXPECT_EQ(object->GetClassId(&classId), S_OK);
    EXPECT_EQ(classId, GetParam().classId);

    const auto ids = [&] {
        // Preset to 1, so that the zeros of a new object must have been written.
        std::pair<ObjectId, ObjectId> both{1, 1};
        EXPECT_EQ(object->GetObjectId(&both.first), S_OK);
        EXPECT_EQ(object->GetParentId(&both.second), S_OK);
        return both;
    };
    EXPECT_EQ(ids(), std::pair(0u, 0u));
    EXPECT_EQ(object->SetObjectId(17), S_OK);
    EXPECT_EQ(object->SetParentId(23), S_OK);
    EXPECT_EQ(ids(), std::pair(17u, 23u));
}

TEST_P(IdentityTest, GivesItsNameCutOrFilledToTheBuffer)
{
    using namespace std::string_literals;
    const auto name = [&](uint32_t nSize) {
        // The marks show how far the call wrote: `nSize` characters and no more, even where the
        // real buffer is longer.
        std::string buffer(10, '#');
        EXPECT_EQ(object->GetObjectName(buffer.data(), nSize), S_OK);
        return buffer;
    };
    EXPECT_EQ(name(2), "\0\0########"s);
    // The temporary string is gone after this statement, so the object must have copied the name.
    EXPECT_EQ(object->SetObjectName("Spindle"s.c_str()), S_OK);
    EXPECT_EQ(name(0), "##########"s);
    EXPECT_EQ(name(1), "\0#########"s);
    // Room for 4 keeps three characters and the terminator. With 10, the rest behind the seven
    // characters is filled with zeros.
    EXPECT_EQ(name(4), "Spi\0######"s);
    EXPECT_EQ(name(10), "Spindle\0\0\0"s);
    EXPECT_EQ(object->GetObjectName(nullptr, 10), S_OK);

    runtime.allocator.FailOnce();
    EXPECT_EQ(object->SetObjectName("Feed"), E_OUTOFMEMORY);
    // The failed change also loses the old name. Had "Spindle" stayed, the first character would
    // be S.
    EXPECT_EQ(name(2), "\0\0########"s);
}

TEST_P(IdentityTest, RefusesNullPointers)
{
    void* pAnswer = nullptr;
    EXPECT_EQ(object->QueryInterface(&IRuntimeObject::IID, nullptr), E_POINTER);
    EXPECT_EQ(object->QueryInterface(nullptr, &pAnswer), E_POINTER);
    EXPECT_EQ(object->GetClassId(nullptr), E_POINTER);
    EXPECT_EQ(object->GetObjectId(nullptr), E_POINTER);
    EXPECT_EQ(object->GetParentId(nullptr), E_POINTER);
    EXPECT_EQ(object->GetObjState(nullptr), E_POINTER);
    // Setting a null name is an error, whereas reading a name into a null buffer is answered with
    // S_OK in the test above.
    EXPECT_EQ(object->SetObjectName(nullptr), E_POINTER);
    EXPECT_EQ(QueryAs<ILastMessageSource>(object.Get())->GetLastMessage(nullptr), E_POINTER);
}

} // namespace
} // namespace km::classes
