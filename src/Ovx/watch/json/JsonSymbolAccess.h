#pragma once

#include "Ovx/watch/access/MethodCallLayout.h"
#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/json/JsonLevels.h"
#include "Ovx/watch/json/JsonParse.h"
#include "Ovx/watch/json/JsonServer.h"
#include "Ovx/watch/json/JsonTextWriter.h"

#include <memory>

namespace km
{

/// Answers one JSON request while it is read: the response repeats the request's structure and adds the
/// answers. On the stack for one request, in the thread of the server's requests. Values are written and
/// read under the server's value lock, which is given back by the end of `Run` whatever happened.
class CJsonSymbolAccessHandler : public JsonScalarEvents<CJsonSymbolAccessHandler>
{
public:
    CJsonSymbolAccessHandler(IAccessServer& server, IJsonServer& clock);
    /// Writes the response into `room`, which must outlive the handler's use, and takes no memory for it.
    CJsonSymbolAccessHandler(IAccessServer& server, IJsonServer& clock, std::span<char> room);
    CJsonSymbolAccessHandler(const CJsonSymbolAccessHandler&) = delete;
    CJsonSymbolAccessHandler& operator=(const CJsonSymbolAccessHandler&) = delete;
    ~CJsonSymbolAccessHandler();

    /// Reads the request. `Generic` for a request that is no JSON value or cannot be answered in whole,
    /// `NoMemory` when memory runs out.
    OvxError Run(JsonText request);
    /// After a successful `Run`.
    std::string_view Response() const { return m_out.Text(); }
    /// Whether the response outgrew the room it was given, and was cut short.
    bool Overflowed() const { return m_out.Overflowed(); }

    // The reader's events; false stops the parse.
    bool OnScalar(const JsonScalar& scalar);
    bool StartObject();
    bool Key(const char* pText, rapidjson::SizeType nLength, bool bCopy);
    bool EndObject(rapidjson::SizeType nMembers);
    bool StartArray();
    bool EndArray(rapidjson::SizeType nElements);

private:
    enum class State
    {
        Idle,       ///< Between requests, no symbol.
        SymbolName, ///< A "symbol" waits for its path.
        Pending,    ///< The symbol is resolved, its answer pending.
        Parameters, ///< Inside "parameter".
        TypeName,   ///< A "datatype" waits for the name of the type to describe.
        Answered,   ///< Answered or failed; the rest of the request is consumed.
        Echo,       ///< Another key, whose value is repeated.
    };

    /// The symbol of a request, from its path to its answer.
    struct Item
    {
        SymbolHandle nHandle = 0;
        Place place;
        const TypeDescriptor* pType = nullptr;
        HeapString path;
        std::unique_ptr<CMethodCallLayout> pLayout;
        /// For a property or a variable without memory: a copy of the value that is written back whole.
        OsArray<uint8_t> copy;
        /// The bytes that are answered: the variable's own or the copy. The place keeps what leads to it.
        uint8_t* pValue = nullptr;
        bool bChanged = false;
        bool bDone = false;
    };

    bool Echoes() const
    {
        return m_state == State::Idle || m_state == State::SymbolName || m_state == State::Echo;
    }
    bool Answering() const { return m_state >= State::Pending && m_state <= State::Answered; }
    bool RequestKey(std::string_view key);
    bool ParameterKey(std::string_view key);

    // In JsonSymbolItem.cpp.
    bool ResolveSymbol(std::string_view path);
    bool PrepareValue(Item& item);
    bool CompleteItem();
    bool CompleteValue(Item& item);
    bool CompleteCall(Item& item);
    void ClearItem();

    // In JsonSymbolAnswers.cpp.
    void WriteError(std::string_view name, std::string_view text);
    bool WriteTyped(const TypeDescriptor* pType, Bytes data);
    void WriteSymbolList();
    void WriteInfo();
    void WriteTimestamp();
    void WriteTypeName();
    void WriteDataType(std::string_view name);

    void LockOwner();
    void UnlockOwner();
    void ReleaseValueLock();

    IAccessServer& m_server;
    IJsonServer& m_clock;
    CJsonTextWriter m_out;
    JsonLevels m_levels;
    uint32_t m_nRequestLevel = 1;
    uint32_t m_nLocks = 0;
    bool m_bValueLock = false;
    bool m_bStoring = false; ///< Scalars go into the next slot.
    bool m_bOutOfMemory = false;
    State m_state = State::Idle;
    Item m_item;
};

} // namespace km
