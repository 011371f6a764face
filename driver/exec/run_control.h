// Steps, goes and stops: the run loop around the probe's go and step, the
// breakpoints pushed around it, and the hand-over between a go's thread and
// a stop's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "driver/exec/breakpoint_sync.h"
#include "driver/host/session_flags.h"
#include "driver/link/host_channel.h"
#include "driver/link/probe_commands.h"
#include "driver/link/probe_link.h"
#include "driver/target/shadow_memory.h"
#include "driver/target/target_registers.h"

namespace zelkar {

// How long a session end waits for a go on another thread to leave: a
// report's time-out, a status poll and the lock wait, with room to spare.
constexpr unsigned kRunEndWaitMs = 4000;

class RunControl {
public:
    struct Parts {
        ProbeLink& link;
        ProbeCommands& probe;
        SessionFlags& flags;
        HostChannel& hostChannel;
        BreakpointState& breaks;
        BreakpointSync& breakpoints;
        TargetRegisters& registers;
        ShadowMemory& shadow;
        // Shared with the registers: a stop's thread and a go's thread both
        // end by invalidating the map and refreshing the registers.
        std::recursive_mutex& targetState;
    };
    explicit RunControl(const Parts& parts) : p_(parts) {}

    // Marked before anything else: a stop from now on is for this run.
    void BeginRun();
    // A step or go has finished its closing exchanges.
    void EndRun();

    // True when the link lock was free: the target is taken as stopped.
    bool Stop();
    // count instructions, ending early only on a stop request or a step that
    // did not complete: what a user asking for N expects.
    void Step(std::uint32_t count);
    // Until a breakpoint, the go-until address (kNoGoUntil: none) or a stop.
    void Go(TargetAddress goUntil);

    // Session end while a step or go runs on another thread: stop it and
    // wait until it has left the driver, bounded by kRunEndWaitMs.
    void StopAndWait();

    // After the target may have moved: what the program may have written is
    // stale.
    void AfterRunInvalidate();

private:
    void RunTarget(TargetAddress goUntil);

    Parts p_;
    std::mutex runMutex_;
    std::condition_variable runEnded_;
};

}  // namespace zelkar
