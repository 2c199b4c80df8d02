#pragma once

#include "Ovx/watch/access/AccessServer.h"
#include "Ovx/watch/persist/PersistentRecord.h"

#include <array>

namespace km
{

enum class Restored
{
    All,
    Partly,  ///< Some of the members of a changed type found their place, others did not.
    None,    ///< With a reason.
    Skipped, ///< A member of a symbol that was not restored; its symbol's record tells why.
};

struct RestoreOutcome
{
    Restored kind = Restored::All;
    /// `InvalidSize` for a value of another size, `InvalidData` for a changed type without the old types,
    /// `NotFound` for a symbol or member that is gone, `InvalidState` for one that is no longer persistent,
    /// or why the value could not be written.
    OvxError reason = OvxError::None;
};

/// Writes saved records back into the variables, one after the other in the order they were saved: a
/// member's path is that of the records above it. A record whose type has changed since the save is
/// restored member by member, when the old types are given. Lives for one restore.
class PersistentRestore
{
public:
    /// The longest path that a handle is asked for, and the deepest level.
    static constexpr size_t MAX_PATH = 499;
    static constexpr uint16_t MAX_LEVEL = 199;

    /// `pOldTypes` holds the types of the save, or is null.
    PersistentRestore(IAccessServer& server, const SymbolTable* pOldTypes);

    RestoreOutcome Restore(const PersistentRecord& record);
    /// Skips the member records that follow, up to the next symbol: after a record that could not be read,
    /// they may belong to a symbol other than the current one.
    void EndSymbol() { m_pSymbol = nullptr; }
    /// Of the last record restored.
    std::string_view Path() const { return {m_path.data(), m_nPathLength}; }

private:
    RestoreOutcome RestoreSymbol(const PersistentRecord& record);
    RestoreOutcome RestoreMember(const PersistentRecord& record);
    RestoreOutcome RestoreValue(const SymbolDescriptor& symbol, const PersistentRecord& record);
    /// For a value whose type the current table knows by another GUID.
    RestoreOutcome RestoreByMembers(const GUID& saved, Bytes data, uint64_t nLeaves);
    /// The leaves written, of the old type's parts at the current path.
    uint64_t RestoreParts(const TypeDescriptor& old, Bytes data);
    uint64_t RestoreElements(const TypeDescriptor& old, Bytes data);
    uint64_t RestoreMembers(const TypeDescriptor& old, Bytes data);
    /// A bit member's bits, from where they lie in the saved value, each to the path of its own element.
    uint64_t RestoreBits(const TypeDescriptor& old, Bytes data);
    /// One part at the current path, whose old entry is `old`: written whole when its type is the same.
    uint64_t RestorePart(const TypeDescriptor& old, Bytes data);

    /// Whether a record at the current path is a bit of a persistent bit member, named through the
    /// dimensions of the member's type: such a bit has the type of its elements, which is no member.
    bool IsKeptBit(const PersistentRecord& record);
    bool SetPath(size_t nKeep, std::string_view name);
    const TypeDescriptor* FindOldType(const GUID& guid) const;

    IAccessServer& m_server;
    const SymbolTable* m_pOldTypes;
    const SymbolDescriptor* m_pSymbol = nullptr; ///< Of the last level-0 record, while it is restored.
    uint16_t m_nLevel = 0;
    std::array<char, MAX_PATH + 1> m_path{};
    size_t m_nPathLength = 0;
    std::array<uint16_t, MAX_LEVEL + 1> m_levelLengths{};
    TypeWalk m_walk; ///< Of the member-wise restore of one record.
};

} // namespace km
