// The core registers and the PC of the last stop as the driver last read
// them from the probe. A stop's thread and a go's thread both refresh them:
// the target state mutex, shared with the run control, keeps the two apart.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <zelkar/ide_records.h>
#include "driver/link/probe_commands.h"
#include "driver/link/probe_flags.h"
#include "driver/target/register_cache.h"

namespace zelkar {

class TargetRegisters {
public:
    TargetRegisters(ProbeCommands& probe, ProbeFlags& flags, std::atomic<bool>& runInProgress,
                    std::recursive_mutex& targetState)
        : probe_(probe), flags_(flags), runInProgress_(runInProgress), targetState_(targetState) {}

    // Not while a step or go is in the driver: its own end refreshes them.
    void ReadAll();
    // ReadAll without the check for a run in progress. A read that fails
    // leaves the fields it feeds as they were.
    void Refresh();
    RegisterCache Snapshot();
    TargetAddress CachedPc();

    // A reset or a failed read: the PC of the last stop is read again before
    // a go relies on it.
    void MarkStopPcStale() { stopPcStale = true; }
    void RefreshStalePc();
    // The PC a step or go stopped at, as the run loop weighs it.
    TargetAddress ReadStopPc();

    RegisterCache cache;
    std::atomic<TargetAddress> stopPc{0};  // the PC at the last stop
    std::atomic<bool> stopPcStale{false};

private:
    ProbeCommands& probe_;
    ProbeFlags& flags_;
    std::atomic<bool>& runInProgress_;
    std::recursive_mutex& targetState_;
};

}  // namespace zelkar
