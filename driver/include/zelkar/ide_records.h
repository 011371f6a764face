// Records exchanged with the IDE. The IDE is a 32-bit process and lays every
// record out in 32-bit words; in the 32-bit build the offsets are checked below.
// A native 64-bit build keeps the same fields with pointers at their natural
// width (only our own host stand-in talks to it).
#pragma once

#include <cstddef>
#include <cstdint>

#include <zelkar/ide_protocol.h>

#if defined(__i386__)
#define ZK_CDECL __attribute__((cdecl))
#else
#define ZK_CDECL
#endif

namespace zelkar {

using TargetAddress = std::uint32_t;  // bits 24-31 memory space, bits 0-23 offset

// The IDE's callback: progress, register window, command lines, image walk.
using HostCallback = std::intptr_t(ZK_CDECL*)(std::uint32_t code, void* pointer);

struct ProgressRecord {
    std::int32_t job;  // 1 start, 3 set percent, 2 end
    std::int32_t percent;
    std::int32_t zero;
    std::int32_t hundred;
    const char* label;
};

struct ImageRecord {
    TargetAddress address;
    std::uint32_t length;  // 0 ends the walk
    const std::uint8_t* data;
    std::uint32_t wholeLength;
};

struct BreakpointRecord {
    BreakpointRecord* next;  // null ends the list
    std::uint32_t reserved4;
    std::uint32_t flags;  // bits 0-3 kind, bit 4 enabled
    TargetAddress address;
    std::uint32_t reserved16[6];
    std::int32_t passCount;  // counted down by the driver
    std::uint32_t reserved44[2];
    const char* command;  // or null
};

enum BreakpointKind : std::uint32_t { kBreakExec = 0, kBreakConditional = 1, kBreakAccess = 2 };
constexpr std::uint32_t kBreakKindMask = 0x0F;
constexpr std::uint32_t kBreakEnabled = 0x10;

struct AddressRecord {
    // A TargetAddress; AG_MemAtt code 2 puts an attribute word's location
    // here, so the word is pointer-sized (32 bits in the IDE's process).
    std::uintptr_t address;
    std::uint32_t error;
    std::uint32_t length;
};

struct ExtensionDialog;
struct ExtensionMenuEntry {
    std::int32_t kind;  // 1 item, -1 ends the table
    const char* label;
    void(ZK_CDECL* action)(ExtensionMenuEntry* entry);
    std::uint32_t zero12;
    std::uint32_t zero16;
    ExtensionDialog* dialog;  // or null
};

struct ExtensionDialog {
    std::uint32_t first;    // zeroed whenever the driver closes the dialog
    std::uintptr_t window;  // non-zero while open
    std::uint32_t zero8;
    std::int32_t left, top, right, bottom;  // -1 until a position is saved
    void(ZK_CDECL* update)();
    void(ZK_CDECL* close)(ExtensionDialog* record);
    std::uint32_t zero36;
};

struct SerialRecord {
    std::uint32_t word0;  // AG_Serial's second argument
    std::uint32_t word1;  // third
    std::uint32_t unset2, unset3;
    std::uint32_t word4;  // fourth
    std::uint32_t unset5;
};

struct OptionsRecord {
    std::uint32_t reserved[5];
    char* optionString;
};

// The options block handed over by EnumUv351 holds the option string here.
constexpr std::size_t kOptionStringOffset = 1300;

struct RegisterGroup;
struct RegisterItem;
// Handed to the IDE once per connected session: its register window's tables
// and the two functions the window calls.
struct RegisterWindowDescriptor {
    std::uint32_t groupCount;
    std::uint32_t itemCount;
    RegisterGroup* groups;
    RegisterItem* items;
    void(ZK_CDECL* format)(RegisterItem* item, std::uint32_t request);
    std::uint32_t(ZK_CDECL* apply)(RegisterItem* item, const std::uint8_t* value);
};

#pragma pack(push, 1)
struct RegisterGroup {
    std::uint8_t marker;  // 0
    std::uint8_t displayFlags;
    const char* name;
};

struct RegisterItem {
    std::uint8_t marker;  // 1
    std::uint16_t group;
    std::uint16_t id;
    char name[16];
    std::uint8_t isPc;
    std::uint8_t editable;
    std::uint8_t changed;
    std::uint8_t redraw;
    char text[32];
    std::uint32_t lastValue;
    std::uint32_t lastValueHigh;
};
#pragma pack(pop)

#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(BreakpointRecord, flags) == 8);
static_assert(offsetof(BreakpointRecord, address) == 12);
static_assert(offsetof(BreakpointRecord, passCount) == 40);
static_assert(offsetof(BreakpointRecord, command) == 52);
static_assert(offsetof(AddressRecord, error) == 4 && offsetof(AddressRecord, length) == 8);
static_assert(offsetof(OptionsRecord, optionString) == 20);
static_assert(sizeof(ExtensionMenuEntry) == 24 && offsetof(ExtensionMenuEntry, dialog) == 20);
static_assert(offsetof(ExtensionDialog, window) == 4 && offsetof(ExtensionDialog, left) == 12);
static_assert(offsetof(ExtensionDialog, update) == 28 && offsetof(ExtensionDialog, close) == 32);
static_assert(sizeof(ExtensionDialog) == 40);
static_assert(sizeof(ProgressRecord) == 20 && offsetof(ProgressRecord, label) == 16);
static_assert(sizeof(ImageRecord) == 16 && offsetof(ImageRecord, data) == 8);
static_assert(sizeof(SerialRecord) == 24 && offsetof(SerialRecord, word4) == 16);
static_assert(sizeof(RegisterWindowDescriptor) == 24);
static_assert(sizeof(RegisterGroup) == 6 && offsetof(RegisterGroup, name) == 2);
static_assert(sizeof(RegisterItem) == 65);
static_assert(offsetof(RegisterItem, name) == 5 && offsetof(RegisterItem, isPc) == 21);
static_assert(offsetof(RegisterItem, text) == 25 && offsetof(RegisterItem, lastValue) == 57);
#endif

}  // namespace zelkar
