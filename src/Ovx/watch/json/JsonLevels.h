#pragma once

#include "Ovx/watch/handles/HandleServer.h"
#include "Ovx/watch/json/JsonInput.h"
#include "Ovx/watch/json/JsonMemory.h"

#include <array>

namespace km
{

/// The containers of a JSON text that is being read into typed memory. Slot i is where the values inside the
/// i-th open container go; the slot whose index is the count is the one that the next value uses. Slot 0
/// stands for the text's own value.
class JsonLevels
{
public:
    explicit JsonLevels(IHandleServer& server) : m_server(server) {}

    uint32_t Count() const { return m_nCount; }
    JsonSlot& Next() { return m_slots[m_nCount]; }
    /// The slot of the container that is open at the top; slot 0 when none is.
    JsonSlot& Enclosing() { return m_slots[m_nCount == 0 ? 0 : m_nCount - 1]; }

    /// Opens a container whose values are untyped. False beyond `MAX_JSON_DEPTH`.
    [[nodiscard]] bool Open();
    /// Opens an array for the type prepared in the next slot, and types its elements. False for a type that
    /// is no array, or whose elements are not known.
    [[nodiscard]] bool OpenArray();
    /// Closes the top container and moves its own slot on. False when none is open.
    [[nodiscard]] bool Close();

    /// Prepares the next slot for the member of that name of the enclosing container's type. False when the
    /// type has no such member.
    [[nodiscard]] bool PrepareMember(std::string_view name);

    /// A type described by its base type alone stands for that type.
    const TypeDescriptor* BaseType(const TypeDescriptor* pType);

private:
    /// A key of more characters names no member.
    static constexpr size_t MAX_MEMBER_NAME = MAX_PATH_LENGTH - 1;

    IHandleServer& m_server;
    std::array<JsonSlot, MAX_JSON_DEPTH + 1> m_slots{};
    uint32_t m_nCount = 0;
};

} // namespace km
