// Target memory as the IDE addresses it (space in the top byte): reads of
// every space and writes of CODE, split into blocks the probe takes.
#pragma once

#include <cstdint>

#include <zelkar/ide_records.h>
#include "driver/link/probe_commands.h"
#include "driver/target/cannot_write_notice.h"
#include "driver/target/shadow_memory.h"

namespace zelkar {

class TargetMemory {
public:
    TargetMemory(ProbeCommands& probe, ShadowMemory& shadow, CannotWriteNotice& cannotWrite)
        : probe_(probe), shadow_(shadow), cannotWrite_(cannotWrite) {}

    // The status word of the IDE's request: 0, or that of the first block
    // that failed.
    std::uint32_t Read(TargetAddress start, std::uint8_t* destination, std::uint32_t count);
    std::uint32_t Write(TargetAddress start, const std::uint8_t* source, std::uint32_t count);

private:
    ProbeCommands& probe_;
    ShadowMemory& shadow_;
    CannotWriteNotice& cannotWrite_;
};

}  // namespace zelkar
