#pragma once

#include "Ovx/Maps.h"
#include "Ovx/watch/ClientLevels.h"
#include "Ovx/watch/access/AccessServer.h"
#include "Ovx/watch/access/Answer.h"
#include "Ovx/watch/handles/DownloadServer.h"
#include "Ovx/watch/handles/PoolRequests.h"
#include "Ovx/watch/json/JsonServer.h"
#include "Ovx/watch/notify/NotificationTasks.h"
#include "Ovx/watch/persist/PersistServer.h"
#include "Ovx/watch/persist/PersistentCopy.h"
#include "Ovx/watch/symbols/InterfacePointers.h"
#include "kmfilter/RtSystem.h"
#include "os/Lock.h"

namespace km
{

struct IJsonValueWriter;

/// The source of the requests that a server sends to itself. Only its net id is compared.
constexpr NqlAddr InternalRequestAddress{{0xFF, 0xFF, 0, 0, 0, 0}, 0};

constexpr bool IsInternal(const NqlAddr& addr)
{
    return addr.netId == InternalRequestAddress.netId;
}

/// Where the answer to a request of the server to itself goes.
struct SumRecord
{
    /// Keeps an answer, without data when it is a failure. Data that do not fit the room are refused, and
    /// leave the record as it was.
    OvxError Take(OvxError answer, Bytes data);

    OvxError result = OvxError::AccessNotPermitted;
    uint32_t nLength = 0; ///< The room at `pData`, then the length of the answer.
    uint8_t* pData = nullptr;
    NqlAddr client{}; ///< On whose behalf the request is made.
};

/// Lets clients find, read, write and call the variables of a running program by name. A derived server
/// supplies a port and a clock, maps the variables with `GetDataAddress`, and may replace any operation: the
/// server calls its own through the object.
///
/// One server's requests and cycles run one at a time. It takes no lock against itself, so whoever hosts it
/// delivers its packets and calls its operations from one thread, or in turns.
///
/// Symbol data live in memory from `Allocate`. A class that replaces the way to that memory calls
/// `ResetSymbolData` in its destructor.
///
/// An operation that takes `nLength` and a buffer writes the length that it needs; with a null buffer it does
/// no more, and with a short one it answers `InvalidSize`.
class COvxWatchServerR0 : public COvxDeviceR0,
                          public INotifyServer,
                          public IAnswerServer,
                          public IJsonServer,
                          public IPersistServer,
                          public IDownloadServer,
                          public IInterfacePointerServer
{
public:
    COvxWatchServerR0();

    // Hooks for a derived server. As they stand they map nothing, lock nothing and log nothing.
    TimeFile100ns GetCurrentTime() override = 0;
    virtual int64_t GetTimeOffset(uint32_t /*nLevel*/) { return 0; }
    uint32_t GetSubSampleTime() override { return 0; }
    void OnSymbolVersionChanged() override {}
    uint8_t* GetDataAddress(uint32_t, uint32_t, uint32_t&) override { return nullptr; }
    /// Asks the system whether the memory is mapped for the purpose.
    bool ConfirmMemory(const void* pStart, size_t nLength, Purpose purpose) override;
    void Lock() override {}
    void Unlock() override {}
    IOvxLogSink* GetLogger() override { return nullptr; }
    HRESULT QueryHostInterface(IFrameworkRoot**) override { return E_NOTIMPL; }
    uintptr_t GetMethodCallContext() override { return 0; }
    void* Allocate(uint32_t nSize) override { return AllocDataBuffer(nSize); }
    void Free(void* pBlock) override { FreeDataBuffer(pBlock); }

    uint32_t GetTaskCycleTime() override { return m_nTaskCycleTime; }
    virtual void SetTaskCycleTime(uint32_t nCycleTime) { m_nTaskCycleTime = nCycleTime; }
    /// The size of the smallest buffer for notification samples, from the registry's "MinOvxWatchSize".
    uint32_t MinWatchSize() const { return m_nMinWatchSize; }

    // Requests and their answers.
    void OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                          uint32_t nLength) override;
    void OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                           Bytes data) override;
    void OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                               uint32_t nReadLength, Bytes data) override;
    OvxError SendWriteResponse(const OvxPeer& target, OvxError result) override;
    OvxError SendReadResponse(const OvxPeer& target, OvxError result, Bytes data) override;
    OvxError SendReadWriteResponse(const OvxPeer& target, OvxError result, Bytes data) override;
    ResponseBufferPtr AllocResponseBuffer(uint32_t nLength, OvxError result) override;
    OvxError SendResponseBuffer(bool bReadWrite, const OvxPeer& target, ResponseBufferPtr buffer) override;
    /// Stores the answer to a request that the server has sent to itself.
    virtual OvxError CompleteInternalRequest(uint32_t nInvokeId, OvxError result, Bytes data);

    // Loading symbol data. A block that cannot be built is null, and changes nothing.
    SymbolState& Symbols() final { return m_symbols; }
    bool HasSymbolData() override { return m_symbols.pData != nullptr; }
    virtual std::unique_ptr<SymbolDataBlock> AllocSymbolData(const SymbolDownloadHeaderV3& header,
                                                             Bytes symbols, Bytes types);
    std::unique_ptr<SymbolDataBlock> ConvertSymbolDownload(const SymbolBlockHeader& header, Bytes symbols,
                                                           Bytes types, Bytes extension) override;
    /// Installs a block and leaves the previous one in its place, for `FreeSymbolData`. An online change
    /// that lacks the memory to carry every handle over answers `NoMemory` and leaves the block in `pBlock`,
    /// with the previous one installed and its handles as they were.
    OvxError OvxSymbolDownload2(std::unique_ptr<SymbolDataBlock>& pBlock) override;
    /// Also hands the block's further pools back to the router.
    void FreeSymbolData(std::unique_ptr<SymbolDataBlock>& pBlock) override;
    void ResetSymbolData() override;

    // The table as it was downloaded. A null block means the installed one.
    virtual uint32_t GetSymbolCount(const SymbolDataBlock* pBlock = nullptr);
    virtual uint32_t GetDataTypeCount(const SymbolDataBlock* pBlock = nullptr);
    virtual uint32_t GetSymbolDataSize(const SymbolDataBlock* pBlock = nullptr);
    virtual uint32_t GetDataTypeDataSize(const SymbolDataBlock* pBlock = nullptr);
    virtual const SymbolDescriptor* GetSymbolDescriptors(const SymbolDataBlock* pBlock = nullptr);
    virtual const TypeDescriptor* GetTypeDescriptors(const SymbolDataBlock* pBlock = nullptr);
    virtual OvxError UploadSymbols(uint32_t nIndexOffset, DataAnswer& answer);
    virtual OvxError UploadDataTypes(uint32_t nIndexOffset, DataAnswer& answer);
    /// The names of the types that a type is made of, each with a NUL, and one more NUL.
    virtual OvxError GetDependentDataTypes(std::string_view name, bool bAll, uint32_t& nCount,
                                           uint32_t& nLength, char* pBuffer);

    // From names to entries.
    const TypeDescriptor* FindDataType(std::string_view name, const SymbolTable* pTable = nullptr) override;
    const TypeDescriptor* FindSubArrayType(const TypeDescriptor& array,
                                           const SymbolTable* pTable = nullptr) override;
    const SymbolDescriptor* FindSymbol(std::string_view path, const SymbolTable* pTable,
                                       bool bAllowPrefix) override;

    // From addresses to types and paths. Those that write a text answer its length, or 0 when there is none.
    virtual const TypeDescriptor* FindSubItemByOffset(const TypeDescriptor& type, uint32_t nOffset,
                                                      uint32_t nSize, bool bSecondSizeWord);
    virtual const TypeDescriptor* FindSubItemByOffsetAndSize(const VariableAddress& address,
                                                             bool bSecondSizeWord);
    virtual OvxError GetTypeNameByAddress(const VariableAddress& address, uint32_t& nLength, char* pBuffer);
    virtual uint32_t GetSymbolNameByAddress(const VariableAddress& address, std::span<char> text);
    virtual uint32_t AppendSubItemPath(const TypeDescriptor& type, uint32_t nOffset, uint32_t nSize,
                                       const TypeDescriptor* pStopType, std::span<char> text,
                                       const SymbolTable* pTable, bool bExact);

    // Handles and their records.
    SymbolHandle GetHandleByName(std::string_view path, OvxError& error, SymbolDataBlock* pBlock = nullptr,
                                 const DynamicSymbolRecord* pOldRecord = nullptr,
                                 bool bNoSharing = false) override;
    OvxError ReleaseHandle(SymbolHandle nHandle, SymbolDataBlock* pBlock = nullptr) override;
    std::string_view GetSymbolPathByHandle(const DynamicSymbolRecord& head) override;
    DynamicSymbolRecord* OvxGetDynSymbolArrayEntry(SymbolHandle nHandle,
                                                   SymbolDataBlock* pBlock = nullptr) override;
    DynamicSymbolRecord* AllocDynSymbol(SymbolDataBlock* pBlock,
                                        const DynamicSymbolRecord* pOldRecord) override;
    void UseDynSymbol(SymbolDataBlock* pBlock) override;
    void OvxIncreaseDynSymPool() override;
    void OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data) override;
    void OnWriteConfirmation(const OvxPeer& source, OvxError result) override;

    // Paths.
    DynamicSymbolRecord* OvxParseSymbol(ParseContext& context, const ParseStep& step) override;
    bool IndexToOffset(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                       uint32_t& nStride, uint32_t& nOffset) override;
    /// The indices, with their lower bounds, of the element at an offset in an array of `nSize` bytes.
    virtual bool OffsetToIndex(uint32_t nOffset, uint32_t nSize, std::span<const ArrayDimension> dimensions,
                               std::span<int32_t> indices);

    // Questions about a handle or a path.
    /// The offset is `UINT32_MAX` for data behind a pointer or a reference.
    virtual OvxError GetHandleInfo(SymbolHandle nHandle, GUID& typeGuid, VariableAddress& address,
                                   SymbolDataBlock* pBlock = nullptr);
    virtual OvxError GetHandleAddress(SymbolHandle nHandle, VariableAddress& address);
    /// The empty path or name stands for the whole table.
    virtual OvxError BuildSymbolDescriptor(std::string_view path, uint32_t& nLength, uint8_t* pBuffer);
    virtual OvxError CopyTypeDescriptor(std::string_view name, uint32_t& nLength, uint8_t* pBuffer);
    virtual OvxError GetTypeNameOfSymbol(std::string_view path, uint32_t& nLength, char* pBuffer);

    // Values.
    OvxError ResolveHandle(DynamicSymbolRecord& head, Place& place) override;
    OvxError ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer) override;
    OvxError WriteValue(uint32_t nGroup, uint32_t nOffset, Bytes data) override;

    // Device notifications: per-task lists of samplers, one per client, each with the client's entries.
    // Lists exist from `CreateNotificationTaskLists` to `ClearNotificationTaskLists`.
    void OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                           NotificationAttributes attributes) override;
    void OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t nHandle) override;
    /// Clients do not answer notifications: a confirmation is a failed delivery.
    void OnDeviceNotificationConfirmation(const OvxPeer& source, OvxError result) override;
    virtual OvxError AddNotification(const NqlAddr& client, uint32_t nInvokeId, uint32_t nIndexGroup,
                                     uint32_t nIndexOffset, const NotificationAttributes& attributes,
                                     uint32_t& nHandle, uint32_t nElementCount, uint32_t nElementSize);
    virtual OvxError DeleteNotification(const NqlAddr& client, uint32_t nHandle);
    /// List i serves task i - 1; `nTasks` tasks give `nTasks` + 1 lists.
    virtual OvxError CreateNotificationTaskLists(uint32_t nTaskCycleTime, uint32_t nTasks);
    virtual OvxError GrowNotificationTaskLists(uint32_t nTasks);
    /// Also frees the symbol data.
    virtual OvxError ClearNotificationTaskLists();
    /// Samples the notifications of one task; a time of 0 means now.
    virtual OvxError DispatchNotificationCycle(TimeFile100ns time, uint32_t nTask);
    OvxError SendNotification(const OvxPeer& target, Bytes stream) final;
    /// The client on whose behalf a request comes; for a request that the server has sent to itself, that of
    /// the request from which it came.
    NqlAddr ClientOf(const OvxPeer& source) const;

    // Online change: symbol data groups, and the interface pointers in symbol data.
    // A group is the caller's memory, a `SymbolBlockHeader` followed by its symbols and its types, and must
    // stay in place for as long as it belongs to the installed data.
    virtual HRESULT AddSymbolDataGroup(const SymbolBlockHeader* pGroup);
    virtual HRESULT RemoveSymbolDataGroup(const SymbolBlockHeader* pGroup);
    virtual HRESULT ReplaceSymbolDataGroup(const SymbolBlockHeader* pOldGroup,
                                           const SymbolBlockHeader* pNewGroup);
    HRESULT PerformSymbolOnlineChange(const SymbolBlockHeader* pAddGroup,
                                      const SymbolBlockHeader* pRemoveGroup) override;
    /// Forgets every cached data address of the installed data.
    virtual void ClearDataAddressCaches();
    /// Gives the installed block the handles of the block that it has replaced in an online change. Handles
    /// that lose their meaning answer `SymbolNotActive` until they are released. False when memory ran out,
    /// which leaves the previous block as it was and the installed one to be given up.
    bool CarryOverHandles(SymbolDataBlock& previous) override;
    /// Releases every interface pointer listed in the installed data, and with `bClear` nulls it. Answers
    /// the count that the last release left.
    virtual HRESULT ReleaseInterfacePointers(bool bClear);

    // The interface pointers in a type placed at an address, for the block's list. A count goes on from
    // what it is; the counters count what the collectors find. Dimensions count from `nDimension` on.
    virtual void CountInterfacePointersInArray(const TypeDescriptor& type,
                                               std::span<const ArrayDimension> dimensions,
                                               uint16_t nDimension, const SymbolTable* pTable,
                                               uint32_t& nCount);
    virtual void CountInterfacePointerArray(const TypeDescriptor& type,
                                            std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                            uint32_t& nCount);
    virtual void CountInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                        uint32_t& nCount);
    /// The elements of an array of things that contain interface pointers.
    void CollectInterfacePointersInArray(const TypeDescriptor& type,
                                         std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                         const SymbolTable* pTable, uint32_t nIndexGroup,
                                         uint32_t nIndexOffset, InterfacePointerCursor& cursor) override;
    /// An array of interface pointers.
    void CollectInterfacePointerArray(const TypeDescriptor& type, std::span<const ArrayDimension> dimensions,
                                      uint16_t nDimension, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                      InterfacePointerCursor& cursor) override;
    /// The members of a type that are or contain interface pointers.
    void CollectInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable, uint32_t nIndexGroup,
                                  uint32_t nIndexOffset, InterfacePointerCursor& cursor) override;

    // Values and types as JSON.
    virtual OvxError SerializeValue(IJsonValueWriter* pWriter, std::string_view typeName, Bytes data);
    /// Writes those attributes of a type and its members whose names the filter lists, separated by "|".
    virtual OvxError SerializeDataType(IJsonValueWriter* pWriter, std::string_view typeName,
                                       std::string_view filter);

    // JSON access: the requests of `IndexGroup::Json`, and values and types as JSON text.
    // An operation that takes `nLength` and a buffer is given the room there, and sets the text's length.
    /// Answers a request's NUL-terminated JSON text with the response text and its NUL.
    virtual OvxError HandleJsonRequest(Bytes request, DataAnswer& answer);
    /// The same for a NUL-terminated text, which stays as it is. A null buffer only asks for the length; a
    /// buffer with room for the NUL gets one.
    virtual OvxError ProcessJsonRequest(const char* pRequest, uint32_t& nLength, char* pBuffer);
    /// As the watch server stands it has no time to answer.
    TimeFile100ns GetTimestamp() override { return 0; }
    /// The buffer takes the text and its NUL, and the length counts both; a null buffer asks for the length
    /// of the text alone.
    virtual OvxError ValueToJson(std::string_view typeName, Bytes data, uint32_t& nLength, char* pBuffer);
    virtual OvxError DataTypeToJson(std::string_view typeName, std::string_view filter, uint32_t& nLength,
                                    char* pBuffer);
    /// Reads a NUL-terminated JSON text into a value of the type. `NotFound` for an unknown type,
    /// `WatchSizeTooBig` for one of another size; on `Generic` the values before the fault are stored.
    virtual OvxError JsonToData(const char* pText, std::string_view typeName, MutableBytes data);

    // Persistent data: laid out with the symbols, copied from the variables, saved, and restored. The area
    // belongs to the download: symbols that groups bring have no records.
    void WritePersistentData(uint16_t nLevel, const TypeDescriptor& type, const SymbolTable* pTable,
                             uint32_t nIndexGroup, uint32_t nIndexOffset, PersistentCursor& cursor) override;
    void WritePersistentArray(uint16_t nLevel, std::string_view prefix, const TypeDescriptor& array,
                              std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                              const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                              PersistentCursor& cursor) override;
    /// Add what the writers lay out to the counts. A layout that would be refused adds nothing.
    virtual void SizePersistentData(const TypeDescriptor& type, const SymbolTable* pTable, uint32_t& nRecords,
                                    uint32_t& nBytes);
    virtual void SizePersistentArray(std::string_view prefix, const TypeDescriptor& array,
                                     std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                     const SymbolTable* pTable, uint32_t& nRecords, uint32_t& nBytes);
    /// Copies the variables' values into the installed area, before a save; `nMode` is a
    /// `PersistentCopyMode`.
    virtual OvxError CopyPersistentData(uint32_t nMode, void* pContext, PersistentCallback enter,
                                        PersistentCallback leave);
    /// Both write two zeros without symbol data; a null block means the installed one. They answer the
    /// archive's error.
    virtual OvxError SavePersistentData(CArchive& archive, const SymbolDataBlock* pBlock = nullptr);
    virtual OvxError SaveMarkedDataTypes(CArchive& archive, const SymbolDataBlock* pBlock = nullptr);
    /// Reads saved types, checked as a download's, into a block of their own for a restore, to be freed with
    /// `FreeSymbolData`. False, with nothing kept, for a stream that is damaged or cut short.
    virtual bool LoadSymbolData(CBufferedArchive& archive, std::unique_ptr<SymbolDataBlock>& pBlock);
    /// Restores the values last copied, but for those kept out of it.
    virtual OvxError RestorePersistentData();
    /// `nResult` is a `RestoreResult`. Which symbols failed goes to the log.
    virtual OvxError RestorePersistentDataFromStream(CBufferedArchive& archive, uint8_t& nResult,
                                                     const SymbolDataBlock* pOldTypes = nullptr);

protected:
    friend class InternalRequest;

    CPendingRequestMap<SumRecord*> m_pendingRequests;
    std::atomic<uint32_t> m_nInternalInvokeId = 0;

private:
    /// The block or table that is given, else the installed one, if any.
    template <class Table>
    Table* OrInstalled(Table* pGiven) const
    {
        return pGiven ? pGiven : m_symbols.pData.get();
    }

    OvxError ServeRead(const NqlAddr& client, uint32_t nIndexGroup, uint32_t nIndexOffset,
                       DataAnswer& answer);
    OvxError ServeWrite(const NqlAddr& client, uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data);
    OvxError ServeReadWrite(uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data, DataAnswer& answer);

    // Device notifications.
    /// Runs the samplers of list 0 once, after a full download.
    void SampleAfterDownload() override;
    ClientLevel LevelOf(const NqlAddr& client) const;

    NotificationTasks m_notifications;

    // Online change.
    /// False when the list that the block needs cannot be made.
    bool ListInterfacePointers(SymbolDataBlock& block);
    /// The new block's pointers take a reference each, then the previous block's give one back.
    void TransferInterfacePointers(const SymbolDataBlock& block, const SymbolDataBlock& previous) override;
    /// A block of the installed one's download and these groups, for an online change; null on failure.
    std::unique_ptr<SymbolDataBlock> CombineSymbolData(
        std::span<const SymbolBlockHeader* const> groups) override;

    SymbolState m_symbols;
    PoolRequests m_poolRequests;
    ClientLevels m_clientLevels;
    uint32_t m_nTaskCycleTime = 0;
    const uint32_t m_nMinWatchSize;
    CModeLock m_bitLock; ///< For the bits that `WriteValue` changes.
};

} // namespace km
