// Faults a test asks the probe to show, each used up as it strikes.
#pragma once

#include <cstdint>
#include <optional>

#include "simprobe/hid_report.h"
#include "simprobe/probe_protocol.h"

namespace zelkar::sim {

// The requests the faults strike. Without an aim every exchange is fair
// game. With one, only a request that matches it (its class and command,
// and its parameter when one is given), the data reports that follow such
// a WriteData request and the answer reports to such a request: the counts
// of the plan are used up there and nowhere else.
struct FaultAim {
    uint8_t requestClass = 0;
    uint8_t command = 0;
    std::optional<uint16_t> parameter;

    bool Matches(const Request& request) const {
        return request.requestClass == requestClass && request.command == command &&
               (!parameter || request.parameter == *parameter);
    }
};

// What a garbled answer report carries. The report keeps its 65 bytes and
// its id byte (0); only the 64 payload bytes change, as they would when
// the firmware answers from a buffer it never filled or the link mangles a
// report, or the report goes missing:
// - Zeros: all 64 payload bytes are 0 (an empty answer: run status 0,
//   identity and CRC 0, memory of zeros).
// - Noise: the payload is noise from a fixed pseudo-random sequence (the
//   same for every probe, so a test can repeat it).
// - Lost: the report never reaches the host. Aimed after the first report
//   of a multi-report answer, this is a short answer: the host gets fewer
//   reports than it asked for.
enum class Garble : uint8_t { Zeros, Noise, Lost };

struct FaultPlan {
    std::optional<FaultAim> aim;

    // Writes fail with writeErrorCode; the report never reaches the probe.
    // The first writesBeforeFailing writes (aimed ones, with an aim) still
    // go through, so a fault can strike in the middle of a transfer.
    unsigned failingWrites = 0;
    unsigned writesBeforeFailing = 0;
    uint32_t writeErrorCode = kErrorGeneralFailure;
    // Reads fail (-1); queued answers stay queued. With an aim, only a read
    // whose next queued answer belongs to an aimed request fails.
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
    // Answer reports are garbled (see Garble), after answersBeforeGarbling
    // of them went out as they were.
    unsigned garbledAnswers = 0;
    unsigned answersBeforeGarbling = 0;
    Garble garble = Garble::Zeros;
    uint32_t noise = 0x2545F491;  // state of the noise sequence

    static bool Take(unsigned& counter) {
        if (counter == 0) return false;
        --counter;
        return true;
    }
    // Lets `before` pass first, then takes one of `counter`.
    static bool TakeAfter(unsigned& before, unsigned& counter) {
        if (counter == 0) return false;
        if (before > 0) {
            --before;
            return false;
        }
        --counter;
        return true;
    }
    bool Aimed(const Request& request) const { return !aim || aim->Matches(request); }
    uint8_t NextNoise() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<uint8_t>(noise >> 24);
    }
};

}  // namespace zelkar::sim
