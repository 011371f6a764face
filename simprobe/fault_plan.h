// Faults a test asks the probe to show, each used up as it strikes.
#pragma once

#include <cstdint>

#include "simprobe/hid_report.h"

namespace zelkar::sim {

struct FaultPlan {
    // Writes fail with writeErrorCode; the report never reaches the probe.
    unsigned failingWrites = 0;
    uint32_t writeErrorCode = kErrorGeneralFailure;
    // Reads fail (-1); queued answers stay queued.
    unsigned failingReads = 0;
    // Requests are carried out but their answers are thrown away.
    bool dropAnswers = false;
    // The answers of the next request that has any are held back for one
    // read, which times out.
    bool delayNextAnswer = false;
    // Run status answers carry falseRunStatus instead of the true status.
    unsigned falseStatusAnswers = 0;
    uint8_t falseRunStatus = 3;
    // CRC answers are XORed with crcCorruption.
    unsigned corruptCrcAnswers = 0;
    uint16_t crcCorruption = 0x5A5A;

    static bool Take(unsigned& counter) {
        if (counter == 0) return false;
        --counter;
        return true;
    }
};

}  // namespace zelkar::sim
