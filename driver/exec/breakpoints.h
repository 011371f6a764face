// The IDE owns the breakpoints as a linked list of records; the driver
// mirrors execution breakpoints into attribute words, pushes the enabled
// ones to the probe around a go, and weighs every stop against the list.
#pragma once

#include <cstdint>

#include <zelkar/ide_records.h>

namespace zelkar {

constexpr std::uint32_t kMarkedBreakLimit = 5;
constexpr TargetAddress kNoGoUntil = 0xFFFFFFFFu;

enum class SyncDirection { Push, Remove };

// What CheckStop makes of a stop.
enum class StopVerdict : std::uint32_t {
    GoOn = 0,          // a pass count was counted down or a command was run
    StayStopped = 1,   // a breakpoint reached its pass count
    NoBreakpoint = 2,  // no enabled execution breakpoint at the address
};

// The probe holds at most this many hardware breakpoints.
constexpr std::uint32_t kHwBreakpointSlots = 5;

struct BreakpointState {
    std::uint32_t markedBreakCount = 0;
    std::int32_t condBreakCount = 0;
    std::int32_t accessBreakCount = 0;
    bool breaksOnProbe = false;
    const BreakpointRecord* runUntilOwner = nullptr;
    BreakpointRecord tempBreak{};  // the go-until address, never linked into the IDE's list
    // What is on the probe now, so that exactly that comes off again, even
    // when the IDE's list changed meanwhile.
    TargetAddress pushed[kHwBreakpointSlots] = {};
    std::uint32_t pushedCount = 0;
};

inline std::uint32_t KindOf(const BreakpointRecord& record) { return record.flags & kBreakKindMask; }
inline bool IsEnabled(const BreakpointRecord& record) { return (record.flags & kBreakEnabled) != 0; }
inline bool IsEnabledExec(const BreakpointRecord& record) { return IsEnabled(record) && KindOf(record) == kBreakExec; }

}  // namespace zelkar
