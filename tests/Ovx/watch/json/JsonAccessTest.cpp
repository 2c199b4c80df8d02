/*
 * Sends JSON requests to the server and compares the answers character by character, then looks at
 * the machine's variables for what was really written or called. Most requests go through Ask,
 * which writes the text to one index group, reads the answer in the same exchange and turns a
 * failure into a string, so that good and bad outcomes fit the same tables. The last test hands
 * the texts over in memory instead.
 */
#include "support/WatchFixture.h"

#include <string>

namespace km
{
namespace
{

using enum OvxError;

constexpr uint32_t JSON_GROUP = 0xF070;

struct JsonAccess : WatchFixture
{
    JsonAccess() { EXPECT_EQ(Download(), None); }

    /// The response text, without its NUL; the result when it fails.
    std::string Ask(const std::string& request, uint32_t nReadLength = 4096)
    {
        const host::Answer answer = ReadWriteAt(JSON_GROUP, 0, nReadLength, table::Blob().Text(request));
        // The code is printed in decimal: 1792 is 0x700, 1797 is 0x705 and 1802 is 0x70A.
        if (answer.result != None)
            return "error " + std::to_string(uint32_t(answer.result));
        EXPECT_FALSE(answer.data.empty());
        EXPECT_EQ(answer.data.back(), 0);
        return std::string(answer.data.begin(), answer.data.end() - 1);
    }
};

struct Case
{
    const char* pRequest;
    const char* pResponse;
};

TEST_F(JsonAccess, AnswersRequestsOverTheRouter)
{
    // Starting values that the answers have to show: flags of 0x08 make Main.ready true, and a
    // point of {1, 2} lets a write of y alone prove that x is kept.
    memory.counter = -7;
    memory.values[2] = 33;
    memory.flags = 0x08;
    memory.point = {1, 2};
    const Case cases[] = {
        {R"({"symbol":"Main.counter"})", R"({"symbol":"Main.counter","value":-7})"},
        {R"({"symbol":"Main.nothing"})", R"({"symbol":"Main.nothing","error":{"Main.nothing":"unknown"}})"},
        {R"({"symbol":"Main.small","value":42})", R"({"symbol":"Main.small","value":42})"},
        {R"({"symbol":"Main.ready"})", R"({"symbol":"Main.ready","value":true})"},
        {R"({"symbol":"Main.point","value":{"y":5}})", R"({"symbol":"Main.point","value":{"x":1,"y":5}})"},
        {R"({"symbol":"Main.values","value":[1,2,3]})", R"({"symbol":"Main.values","value":[1,2,3,0,0]})"},
        {R"({"symbol":"Main.counter","info":null})",
         R"({"symbol":"Main.counter","value":-7,"info":{"size":4}})"},
        {R"({"symbol":"Main.counter","datatype":null})",
         R"({"symbol":"Main.counter","value":-7,"datatype":"DINT"})"},
        {R"({"datatype":"Point"})",
         R"({"datatype":{"name":"Point","items":[{"name":"x","type":"DINT","offs":0,"size":4},)"
         R"({"name":"y","type":"DINT","offs":4,"size":4}],"size":8}})"},
        {R"({"datatype":"Nothing"})", R"({"datatype":null})"},
        {R"({"other":[1,{"a":true},"x",null,2.5]})", R"({"other":[1,{"a":true},"x",null,2.5]})"},
        {R"({"timestamp":null})", R"({"timestamp":null})"},
        {R"([{"symbol":"Main.counter"},{"datatype":"DINT"}])",
         R"([{"symbol":"Main.counter","value":-7},{"datatype":{"name":"DINT","size":4}}])"},
        // A read-only symbol is answered, but not written.
        {R"({"symbol":"Main.serial","value":9})", R"({"symbol":"Main.serial","value":0})"},
        // A later symbol takes the value, and the earlier one is answered as it was.
        {R"({"symbol":"Main.counter","symbol":"typo","value":5})",
         R"({"symbol":"Main.counter","value":-7,"symbol":"typo","error":{"typo":"unknown"}})"},
        // More values than the variable holds are dropped.
        {R"({"symbol":"Main.small","value":1,"value":2})", R"({"symbol":"Main.small","value":1})"},
        {R"({"symbol":"Main.axis.enabled","value":1})", R"({"symbol":"Main.axis.enabled","value":true})"},
        {R"({"symbol":"Main.pPoint^.x","value":8})", R"({"symbol":"Main.pPoint^.x","value":8})"},
        {R"({"symbol":"Main.buffer.pData^[2]","value":6})",
         R"({"symbol":"Main.buffer.pData^[2]","value":6})"},
        // A value without a target repeats its keys; one of a read-only structure is answered unchanged.
        {R"({"value":{"a":1}})", R"({"value":{"a":1}})"},
        {R"({"symbol":"Main.lockedMotor.state","value":5})",
         R"({"symbol":"Main.lockedMotor.state","value":0})"},
        // A NUL ends no path.
        {R"({"symbol":"Main.counter\u0000x","value":3})",
         R"({"symbol":"Main.counter\u0000x","error":{"Main.counter\u0000x":"unknown"}})"},
        {"{\"\xff\":1}", "error 1792"},
        {R"({"symbol":["Main.counter"]})", "error 1792"},
        {R"({"datatype":5})", "error 1792"},
        {R"({"symbol":"Main.point","value":{"z":5}})", "error 1792"},
        {R"({"a":1} x)", "error 1792"},
        {"", "error 1792"},
    };
    // The cases run in order on the same memory, so later ones see what earlier ones wrote:
    // Main.small is 42 and then 1, and the point gets its y well before its x. Moving a case can
    // change the checks below.
    for (const Case& c : cases)
        EXPECT_EQ(Ask(c.pRequest), c.pResponse) << c.pRequest;
    EXPECT_EQ(memory.small, 1);
    EXPECT_EQ(memory.point.y, 5);
    // Was 33; a shorter list writes the elements it has, here the first three.
    EXPECT_EQ(memory.values[2], 3);
    EXPECT_EQ(memory.serial, 0);
    // Still the first value: neither the request whose later symbol took the value nor the path
    // with a NUL inside has written to it.
    EXPECT_EQ(memory.counter, -7);
    EXPECT_EQ(memory.lockedMotor.state, 0);
    // Writing the whole structure must not get round the protection that held for its member
    // above. Only the start of the answer is compared, up to the member in question.
    EXPECT_TRUE(Ask(R"({"symbol":"Main.lockedMotor","value":{"state":5}})")
                    .starts_with(R"({"symbol":"Main.lockedMotor","value":{"state":0,)"));
    EXPECT_EQ(memory.lockedMotor.state, 0);
    // The number 1 was accepted for a BOOL and set bit 0, and no other bit of the byte.
    EXPECT_EQ(memory.axis.bits, 1);
    EXPECT_EQ(memory.point.x, 8);
    EXPECT_EQ(memory.samples[1], 6);
}

TEST_F(JsonAccess, CallsMethods)
{
    // 131075 is 0x20003: Split returns the high half, 2, and hands out the low half, 3, as a
    // parameter that the answer lists although the request did not name it. A missing or an
    // unknown parameter is answered by name, in place of a value.
    const Case cases[] = {
        {R"({"symbol":"Main.motor#Add","parameter":{"a":2,"b":3}})",
         R"({"symbol":"Main.motor#Add","value":5})"},
        {R"({"symbol":"Main.motor#Split","parameter":{"value":131075}})",
         R"({"symbol":"Main.motor#Split","value":2,"parameter":{"low":3}})"},
        {R"({"symbol":"Main.motor#Add","parameter":{"a":2}})",
         R"({"symbol":"Main.motor#Add","error":{"b":"missing"}})"},
        {R"({"symbol":"Main.motor#Add","parameter":{"a":2,"c":1,"b":3}})",
         R"({"symbol":"Main.motor#Add","error":{"c":"unknown"}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(c.pRequest), c.pResponse) << c.pRequest;
}

TEST_F(JsonAccess, ActsOnlyWhenItsAnswerHasMemory)
{
    struct Acting
    {
        const char* pRequest;
        const char* pResponse;
        int32_t* pEffect; ///< The variable that the request changes,
        int32_t nBefore;  ///< from this
        int32_t nAfter;   ///< to this.
    };
    const Acting requests[] = {
        {R"({"symbol":"Main.counter","value":1234})", R"({"symbol":"Main.counter","value":1234})",
         &memory.counter, -7, 1234},
        {R"({"symbol":"Main.motor#Add","parameter":{"a":2,"b":3}})",
         R"({"symbol":"Main.motor#Add","value":5})", &memory.motor.calls, 0, 1},
    };
    for (const Acting& request : requests)
    {
        // Each allocation of the request is refused in turn, until the request needs no more.
        for (uint64_t nGranted = 0;; ++nGranted)
        {
            SCOPED_TRACE(testing::Message() << request.pRequest << " refused after " << nGranted);
            *request.pEffect = request.nBefore;
            const uint64_t nBefore = runtime.allocator.Requests();
            // Grants this many allocations and then refuses one, so that successive rounds move
            // the refusal through the request step by step.
            runtime.allocator.FailOnce(nGranted);
            const std::string answer = Ask(request.pRequest);
            // Ends the refusal even if the request never got that far, so that it cannot hit a
            // later allocation.
            runtime.allocator.StopFailing();
            // Without memory nothing is done: the request fails whole, or its symbol is answered with the
            // lack.
            if (answer == "error 1802" || answer.ends_with(R"(":"out of memory"}})"))
            {
                // The point of the test: a request that reports a lack of memory must not have
                // written or called anything, so the server has to secure its answer before it
                // acts.
                EXPECT_EQ(*request.pEffect, request.nBefore);
                continue;
            }
            // A round may succeed although an allocation was refused; then the answer must be
            // complete and the effect must have happened, exactly once for the method call.
            EXPECT_EQ(answer, request.pResponse);
            EXPECT_EQ(*request.pEffect, request.nAfter);
            // The loop ends when the request made no more allocations than were granted. With five
            // allocations, rounds 0 to 4 refuse one each, and round 5 refuses none and is the
            // last. A failed check ends it as well, so that it cannot run on for ever.
            if (runtime.allocator.Requests() - nBefore <= nGranted || HasFailure())
                break;
        }
    }
}

TEST_F(JsonAccess, ShowsNoBytesForAPropertyOfAStructure)
{
    memory.motor.state = 3;
    // Set to show that the answer does not take the value from the getter either: Speed stays
    // null.
    memory.motor.speed = 9;
    // The bytes at the properties' offset 0 are the object's function table.
    EXPECT_EQ(Ask(R"({"symbol":"Main.motor"})"),
              R"({"symbol":"Main.motor","value":{"state":3,"Speed":null,"Home":null}})");
}

TEST_F(JsonAccess, RefusesRequestsThatDoNotFit)
{
    EXPECT_EQ(ReadWriteAt(JSON_GROUP, 0, 100, table::Blob().Append(std::string("{}"))).result, InvalidData);
    EXPECT_EQ(ReadWriteAt(JSON_GROUP, 0, 100, {}).result, InvalidSize);
    // The length is given because a string built from the literal alone would stop at its first
    // NUL. The six characters include the literal's own end, and the text behind the first NUL is
    // what gets refused.
    const std::string behindNul("{}\0{\0", 6);
    EXPECT_EQ(ReadWriteAt(JSON_GROUP, 0, 100, table::Blob().Append(behindNul)).result, Generic);
    EXPECT_EQ(Ask(R"({"symbol":"Main.counter"})", 10), "error 1797");
    // The answer of 35 characters needs room for its NUL as well.
    EXPECT_EQ(Ask(R"({"symbol":"Main.counter"})", 35), "error 1797");
    EXPECT_EQ(Ask(R"({"symbol":"Main.counter"})", 36), R"({"symbol":"Main.counter","value":0})");
    EXPECT_EQ(Ask(R"({"symbol":"Main.counter"})", 0), "error 1797");
    // The brackets are balanced, so it is the depth of 100 that is refused and not the form.
    EXPECT_EQ(Ask(std::string(100, '[') + std::string(100, ']')), "error 1792");
}

TEST_F(JsonAccess, DescribesASymbolWithItsCommentAndAttributes)
{
    // Changes a copy of the table and downloads it over the one from the constructor. Since
    // nothing else differs, the answers gain just the comment and the attributes compared with
    // those of AnswersRequestsOverTheRouter.
    table::Table described = machine::Table();
    for (table::Symbol& symbol : described.symbols)
        if (symbol.name == "Main.counter")
        {
            symbol.comment = "Parts made";
            symbol.attributes = {{"unit", "pcs"}, {"hidden", ""}};
        }
    for (table::Type& type : described.types)
        if (type.name == "Point")
            type.attributes = {{"layout", "xy"}};
    ASSERT_EQ(Download(described), None);
    memory.counter = 3;

    EXPECT_EQ(Ask(R"({"symbol":"Main.counter","info":null})"),
              R"({"symbol":"Main.counter","value":3,"info":{"comment":"Parts made","size":4,)"
              R"("attributes":[{"name":"unit","value":"pcs"},{"name":"hidden"}]}})");
    EXPECT_EQ(Ask(R"({"datatype":"Point"})"),
              R"({"datatype":{"name":"Point","items":[{"name":"x","type":"DINT","offs":0,"size":4},)"
              R"({"name":"y","type":"DINT","offs":4,"size":4}],"size":8,)"
              R"("attributes":[{"name":"layout","value":"xy"}]}})");
}

TEST_F(JsonAccess, ListsSymbols)
{
    // The whole list has to fit the default read length of Ask. Only its two ends are compared, so
    // symbols between them may change freely.
    const std::string answer = Ask(R"({"symbols":null})");
    EXPECT_TRUE(
        answer.starts_with(R"({"symbols":[{"symbol":"Group.arr","datatype":"ARRAY [1..5] OF DINT"},)"))
        << answer;
    EXPECT_TRUE(answer.ends_with(R"({"symbol":"Main.values","datatype":"ARRAY [1..5] OF DINT"}]})"))
        << answer;
}

TEST_F(JsonAccess, ProcessesTextsInMemory)
{
    const char* pRequest = R"({"symbol":"Main.counter"})";
    uint32_t nLength = 0;
    // Without a buffer the call reports the length it needs, not counting the NUL; the caller has
    // to add one before the second call.
    EXPECT_EQ(server.ProcessJsonRequest(pRequest, nLength, nullptr), None);
    EXPECT_EQ(nLength, 35u);
    std::string text(nLength + 1, '?');
    nLength += 1;
    EXPECT_EQ(server.ProcessJsonRequest(pRequest, nLength, text.data()), None);
    // The buffer was filled with question marks, so the last character shows that the server wrote
    // the NUL itself.
    EXPECT_EQ(text, std::string(R"({"symbol":"Main.counter","value":0})") + '\0');
    EXPECT_EQ(nLength, 35u);
    nLength = 5;
    // The length passed in is what counts, not the real size of the buffer, which would have been
    // enough.
    EXPECT_EQ(server.ProcessJsonRequest(pRequest, nLength, text.data()), InvalidSize);
}

} // namespace
} // namespace km
