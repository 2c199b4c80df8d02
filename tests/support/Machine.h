/*
 * Models the memory of a small controller program and builds the symbol table through which a
 * server can find it by name. The variables are plain C++ structures, and the table takes their
 * offsets and sizes from the compiler, so both stay in step when a field moves. A symbol gives a
 * group and an offset, which Map turns into an address inside a Machine. Method calls go through
 * the function table of Motor, whose slots the method descriptions repeat as numbers.
 */
#pragma once

#include "support/TableBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

/// A small machine: its variables, and the symbol table that describes them.
namespace km::machine
{

// Map serves this group by byte, the next one (0x4021) by bit, and 0x4028 to 0x402F by byte again.
constexpr uint32_t MEMORY_GROUP = 0x4020; ///< With its bit group and its per-bit groups.
constexpr uint32_t DATA_GROUP = 0x100000;
// Not 0, so that group offsets and array offsets differ: element 1 is at 0x40 and element 5 at
// 0x50.
constexpr uint32_t DATA_GROUP_OFFSET = 0x40; ///< Of "Group.arr".

struct Point
{
    int32_t x;
    int32_t y;
};

struct Axis
{
    double position;
    Point target;
    int16_t limits[3]; ///< [1..3]
    uint8_t bits;      ///< "enabled" is bit 0 and "fault" bit 5.
    int16_t mode;      ///< An enumeration: Idle 0, Run 1.
    Axis* pNext;
    Point* rHome; ///< A reference.
};

/// "pData^" is a dynamic array [1..count].
struct Buffer
{
    int32_t* pData;
    // The upper bound of the array behind `pData`, which the type table ties to it by an attribute
    // that names this field.
    uint32_t count;
};

/// An object with the methods Add(a, b), Start(), Abort() and Split(value, out low), the property Speed and
/// the reference property Home. Each function takes its call frame. Add counts its calls.
struct Motor
{
    // The words are packed in declaration order, so the return value moves with the number of
    // inputs: Add returns in words[2], Split in words[1], and GetSpeed, which has no input, in
    // words[0].
    struct Call
    {
        Motor* pThis;
        int32_t words[3]; ///< The inputs, the return value, then the outputs.
    };

    // The frame of a method without inputs that returns a pointer, which needs its full width and
    // alignment directly behind the object.
    struct PointerCall
    {
        Motor* pThis;
        Point* pResult;
    };

    static void Add(Call* p)
    {
        ++p->pThis->calls;
        p->words[2] = p->words[0] + p->words[1];
    }
    // Without inputs or a result the frame is the object pointer alone, hence the double pointer.
    static void Start(Motor** ppThis) { (*ppThis)->state = 1; }
    static void Abort(Motor** ppThis) { (*ppThis)->state = -1; }
    static void GetSpeed(Call* p) { p->words[0] = p->pThis->speed; }
    static void SetSpeed(Call* p) { p->pThis->speed = p->words[0]; }
    static void GetHome(PointerCall* p) { p->pResult = &p->pThis->home; }

    // 0x50007 gives 5 as the return value and 7 as the output. The shift keeps the sign, so -1
    // gives -1 and 0xFFFF.
    static void Split(Call* p)
    {
        p->words[1] = p->words[0] >> 16;
        p->words[2] = p->words[0] & 0xFFFF;
    }

    /// Slot 0 is the distance from the interface to its object.
    static inline void* const FUNCTIONS[] = {nullptr,         (void*)Add,      (void*)Start,   (void*)Abort,
                                             (void*)GetSpeed, (void*)SetSpeed, (void*)GetHome, (void*)Split};

    // Must stay the first member: the address of a motor then also serves as an interface pointer,
    // whose target begins with the function table. Slot 0 is null because interface and object
    // coincide.
    void* const* pFunctions = FUNCTIONS;
    int32_t speed = 0;
    int32_t state = 0;
    Point home{};
    // Absent from the type table, so it can be read only from C++, to tell how often Add really
    // ran.
    int32_t calls = 0;
};

/// Each field is the symbol "Main.<field>", at its offset in `MEMORY_GROUP`.
struct Variables
{
    int32_t counter;
    int16_t small;
    uint8_t flags; ///< Its bit 3 is also the bit symbol "Main.ready".
    double ratio;
    char text[16];
    int32_t serial;       ///< Read-only.
    int32_t values[5];    ///< [1..5]
    int16_t matrix[3][4]; ///< [0..2, 0..3]
    uint8_t bitArray[2];  ///< [0..15] of bits
    Point point;
    Axis axis;
    Axis axes[2];    ///< [0..1]
    Point* pPoint;   ///< To `point`.
    int16_t* pSmall; ///< To `small`.
    Point* pNull;
    Axis* rAxis; ///< A reference to `axis`.
    Buffer buffer;
    Motor motor;
    Motor lockedMotor; ///< Read-only.
    Motor* pMotor;     ///< To `motor`.
    Motor* itf;        ///< An interface pointer to `motor`: "Main.itf.Start".
};

// BIT is written out in full because its size counts bits, not bytes.
inline std::vector<table::Type> ElementaryTypes()
{
    using namespace table;
    return {Elementary("BOOL", 1, 33),        Elementary("BYTE", 1, 17),  Elementary("INT", 2, 2),
            Elementary("DINT", 4, 3),         Elementary("UDINT", 4, 19), Elementary("LREAL", 8, 5),
            Elementary("STRING(15)", 16, 30), {"BIT", "", 1, 0, 0x21, 33}};
}

// Takes name, offset and size from the C++ field, so that only the type name and the flags are
// written by hand. An array field gives its whole size, such as 6 for `limits`.
#define KM_MEMBER(Owner, field, ...)                                                                         \
    MemberAt(#field, offsetof(Owner, field), sizeof(Owner::field), __VA_ARGS__)

inline table::Type MemberAt(const char* pName, uint32_t nOffset, uint32_t nSize, const char* pType,
                            uint32_t nFlags = 0)
{
    return table::Member(pName, pType, nOffset, nSize, nFlags);
}

inline std::vector<table::Type> MotorTypes()
{
    using namespace table;
    // Parameters are inputs unless other flags are given, as for the output "low" of Split.
    const auto dint = [](const char* pName, uint32_t nFlags = 0x1) {
        return Parameter{pName, "DINT", 4, nFlags, 0, 3};
    };
    // The number after each name is the slot in Motor::FUNCTIONS. Reordering one list without the
    // other would call a different function with a frame that does not fit it.
    const std::vector<Method> methods = {{"Add", 1, "DINT", 4, {dint("a"), dint("b")}, 0x1, 3},
                                         {"Start", 2},
                                         {"Abort", 3},
                                         {"__getSpeed", 4, "DINT", 4, {}, 0x1, 3},
                                         {"__setSpeed", 5, "", 0, {dint("Speed")}},
                                         {"__getHome", 6, "REFERENCE TO Point", POINTER_SIZE},
                                         {"Split", 7, "DINT", 4, {dint("value"), dint("low", 0x2)}, 0x1, 3}};
    // Properties have no storage of their own in the table: their offset is 0, and the value comes
    // from the __get method of the same name. Home has no __set method.
    const Type home = Member("Home", "REFERENCE TO Point", 0, POINTER_SIZE, 0x44);
    return {Struct("Motor", sizeof(Motor),
                   {KM_MEMBER(Motor, state, "DINT"), Member("Speed", "DINT", 0, 4, 0x40), home}, methods),
            Struct("IMotor", POINTER_SIZE, {Member("Speed", "DINT", 0, 4, 0x48)}, methods)};
}

inline std::vector<table::Type> Types()
{
    using namespace table;
    // Array bounds and attributes are not among the macro's arguments, so these two members are
    // completed before they go into their structures.
    Type limits = KM_MEMBER(Axis, limits, "INT");
    limits.dimensions = {{1, 3}};
    Type data = KM_MEMBER(Buffer, pData, "POINTER TO ARRAY [1..*] OF DINT", 0x100000);
    data.attributes = {{"KmArrayLengthIs", "count"}};

    // Dimensions are a lower bound and a count, so [0..2, 0..3] is {0, 3}, {0, 4}, and the open
    // array has count 0 and size 0. Bit members and bit arrays are measured in bits: `bits` lies
    // at byte 22 of Axis, which puts "enabled" at 176 and "fault" at 181.
    std::vector<Type> types = {
        Struct("Point", sizeof(Point), {KM_MEMBER(Point, x, "DINT"), KM_MEMBER(Point, y, "DINT")}),
        Struct("Axis", sizeof(Axis),
               {KM_MEMBER(Axis, position, "LREAL"), KM_MEMBER(Axis, target, "Point"), limits,
                Member("enabled", "BIT", offsetof(Axis, bits) * 8, 1, 0x20),
                Member("fault", "BIT", offsetof(Axis, bits) * 8 + 5, 1, 0x20), KM_MEMBER(Axis, mode, "Mode"),
                KM_MEMBER(Axis, pNext, "POINTER TO Axis"),
                KM_MEMBER(Axis, rHome, "REFERENCE TO Point", 0x4)}),
        Struct("Buffer", sizeof(Buffer), {data, KM_MEMBER(Buffer, count, "UDINT")}),
        {.name = "Mode", .base = "INT", .nSize = 2, .nCode = 2, .enumValues = {{"Idle", 0}, {"Run", 1}}},
        Array("ARRAY [1..5] OF DINT", "DINT", 20, {{1, 5}}),
        Array("ARRAY [0..2, 0..3] OF INT", "INT", 24, {{0, 3}, {0, 4}}),
        Array("ARRAY [0..15] OF BIT", "BIT", 16, {{0, 16}}, 0x20),
        Array("ARRAY [0..1] OF Axis", "Axis", 2 * sizeof(Axis), {{0, 2}}),
        Array("ARRAY [1..*] OF DINT", "DINT", 0, {{1, 0}})};
    // Each pointer or reference type named by a member or symbol needs an entry here; a new one
    // must be added to these lists.
    for (const char* pTarget : {"Point", "INT", "Axis", "Motor", "ARRAY [1..*] OF DINT"})
        types.push_back(PointerTo(pTarget));
    for (const char* pTarget : {"Point", "Axis"})
        types.push_back(ReferenceTo(pTarget));
    for (const auto& more : {ElementaryTypes(), MotorTypes()})
        types.insert(types.end(), more.begin(), more.end());
    return types;
}

#undef KM_MEMBER

inline std::vector<table::Symbol> Symbols()
{
#define KM_SYMBOL(field, type, nFlags, nCode)                                                                \
    {                                                                                                        \
        "Main." #field, type, MEMORY_GROUP, offsetof(Variables, field), sizeof(Variables::field), nFlags,    \
            nCode                                                                                            \
    }
    // An array carries the code of its element type, such as 3 for DINT. "Main.ready" has a bit
    // offset: `flags` is at byte 6, so bit 3 is 51. Map has no memory for the groups of
    // "Main.link" and "Main.unmapped".
    return {KM_SYMBOL(counter, "DINT", 0, 3),
            KM_SYMBOL(small, "INT", 0, 2),
            KM_SYMBOL(flags, "BYTE", 0, 17),
            KM_SYMBOL(ratio, "LREAL", 0, 5),
            KM_SYMBOL(text, "STRING(15)", 0, 30),
            KM_SYMBOL(serial, "DINT", 0x20, 3),
            KM_SYMBOL(values, "ARRAY [1..5] OF DINT", 0, 3),
            KM_SYMBOL(matrix, "ARRAY [0..2, 0..3] OF INT", 0, 2),
            KM_SYMBOL(bitArray, "ARRAY [0..15] OF BIT", 0, 33),
            KM_SYMBOL(point, "Point", 0, 65),
            KM_SYMBOL(axis, "Axis", 0, 65),
            KM_SYMBOL(axes, "ARRAY [0..1] OF Axis", 0, 65),
            KM_SYMBOL(pPoint, "POINTER TO Point", 0, 65),
            KM_SYMBOL(pSmall, "POINTER TO INT", 0, 65),
            KM_SYMBOL(pNull, "POINTER TO Point", 0, 65),
            KM_SYMBOL(rAxis, "REFERENCE TO Axis", 0x4, 65),
            KM_SYMBOL(buffer, "Buffer", 0, 65),
            KM_SYMBOL(motor, "Motor", 0, 65),
            KM_SYMBOL(lockedMotor, "Motor", 0x20, 65),
            KM_SYMBOL(pMotor, "POINTER TO Motor", 0, 65),
            KM_SYMBOL(itf, "IMotor", 0x80, 65),
            {"Main.ready", "BIT", MEMORY_GROUP + 1, offsetof(Variables, flags) * 8 + 3, 1, 0x2, 33},
            {"Main.link", "DINT", 0xF01D, 0, 4, 0, 3},
            {"Main.unmapped", "DINT", 0x4040, 0, 4, 0, 3},
            {"Group.arr", "ARRAY [1..5] OF DINT", DATA_GROUP, DATA_GROUP_OFFSET, 20, 0, 3}};
#undef KM_SYMBOL
}

/// Not in name order.
inline table::Table Table()
{
    return {Symbols(), Types()};
}

/// Every value starts as 0, and the pointers are wired.
struct Machine : Variables
{
    Machine() : Variables{}
    {
        // The pointers lead to this object's own variables. The chain from `axis` ends at axes[1],
        // whose own pNext stays null, as does `pNull`.
        pPoint = axis.rHome = &point;
        pSmall = &small;
        rAxis = &axis;
        axis.pNext = &axes[1];
        buffer = {samples, 4};
        pMotor = itf = &motor;
    }

    // A copy would keep pointers into the machine it was copied from.
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /// The memory at an address, for a bit its byte, or null. Lowers the length to what is there.
    uint8_t* Map(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength)
    {
        // The start is checked first, so the subtraction cannot wrap. With 20 bytes in
        // `groupArray`, a request for 8 bytes at start 16 is lowered to 4.
        const auto within = [&](auto& area, uint32_t nStart) -> uint8_t* {
            if (nStart >= sizeof(area))
                return nullptr;
            nLength = std::min<uint32_t>(nLength, sizeof(area) - nStart);
            return reinterpret_cast<uint8_t*>(&area) + nStart;
        };
        // Bounds the area to the described variables. `samples` and `groupArray` lie outside it,
        // so `samples` is reached through `pData` alone.
        Variables& variables = *this;
        if (nGroup == MEMORY_GROUP || (nGroup & ~7u) == MEMORY_GROUP + 8)
            return within(variables, nOffset);
        // Bit offset 51 becomes byte 6; picking the bit within it is left to the caller.
        if (nGroup == MEMORY_GROUP + 1)
            return within(variables, nOffset / 8);
        // An offset below 0x40 wraps to a huge unsigned number, which `within` turns down.
        return nGroup == DATA_GROUP ? within(groupArray, nOffset - DATA_GROUP_OFFSET) : nullptr;
    }

    int32_t samples[8]{};    ///< "Main.buffer.pData^", of which 4 count.
    int32_t groupArray[5]{}; ///< "Group.arr", [1..5]
};

} // namespace km::machine
