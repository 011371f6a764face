// What one probe command came to: done, or the first thing that failed.
#pragma once

#include <cstdint>

namespace zelkar {

enum class ProbeResult : std::uint8_t {
    Done,
    NoDevice,      // no probe is open, or none was found
    NoLock,        // the link lock was not had within its wait
    NotWritten,    // a request or data report could not be written
    NotAnswered,   // an answer did not come or could not be read
    NotStopped,    // a step was answered, but the target is not stopped
    Refused,       // not asked: no room for another breakpoint, a chip that cannot be programmed
    ImageDiffers,  // the image went over, but the probe's CRC of the flash is not the image's
};

// The status word the IDE's records and the exports carry: 0 done, 1 failed.
constexpr std::uint32_t StatusWord(ProbeResult result) { return result == ProbeResult::Done ? 0 : 1; }

}  // namespace zelkar
