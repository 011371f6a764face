// Shorthands for talking to a SimulatedProbe the way a host would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "simprobe/probe_protocol.h"
#include "simprobe/simulated_probe.h"

namespace zelkar::sim::testing {

// What parameter and count mean depends on the request: parameter may be a sub-code, an address or
// the last page index, and count may be in bytes or, for a flash image, in 64-byte blocks.
inline Report Req(RequestClass requestClass, ProbeCommand command, uint16_t parameter = 0, uint16_t count = 0) {
    return EncodeRequest(requestClass, command, parameter, count);
}

inline Report RunRequest(uint16_t subCode) { return Req(RequestClass::Control, ProbeCommand::Run, subCode); }
inline Report StatusQuery(uint16_t subCode) {
    return Req(RequestClass::Query, ProbeCommand::Run, subCode, kQueryAnswerLength);
}
inline Report PcQuery() { return Req(RequestClass::Query, ProbeCommand::ProgramCounter, 0, kQueryAnswerLength); }
inline Report IdentifyQuery() {
    return Req(RequestClass::Query, ProbeCommand::Chip, kChipIdentify, kQueryAnswerLength);
}
inline Report CrcQuery(uint16_t lastPage) {
    return Req(RequestClass::Query, ProbeCommand::FlashImage, lastPage, kQueryAnswerLength);
}
inline Report SetBreakpointRequest(uint16_t address) {
    return Req(RequestClass::Breakpoint, ProbeCommand::SetBreakpoint, address);
}
inline Report ClearBreakpointRequest(uint16_t address) {
    return Req(RequestClass::Breakpoint, ProbeCommand::ClearBreakpoint, address);
}

inline Report DataReport(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> block(bytes);
    return EncodeDataReport(block.data(), block.size());
}

// ASSERT_EQ needs a void function and returns only from this one, so after a failed write the
// calling test still runs on.
inline void WriteOk(SimulatedProbe& probe, const Report& report) { ASSERT_EQ(probe.Write(report.data()), 0u); }

// Reads until the probe has nothing more; fails the test on a read error.
inline std::vector<Report> ReadAll(SimulatedProbe& probe) {
    std::vector<Report> answers;
    for (;;) {
        Report report{};
        const int result = probe.Read(report.data());
        EXPECT_NE(result, kReadFailed);
        // A timeout ends the loop like a failure does, so an answer that is being held back is not
        // waited for.
        if (result != kReadOk) return answers;
        answers.push_back(report);
    }
}

// Writes a request and reads its single answer.
inline Report Ask(SimulatedProbe& probe, const Report& request) {
    EXPECT_EQ(probe.Write(request.data()), 0u);
    Report answer{};
    // Takes the oldest queued report, so an answer left over from an earlier request would come
    // back instead.
    EXPECT_EQ(probe.Read(answer.data()), kReadOk);
    return answer;
}

// Values travel high byte first after the report id: 0x31, 0xC3 gives 0x31C3.
inline uint16_t ValueOf(const Report& answer) { return static_cast<uint16_t>(answer[1] << 8 | answer[2]); }

// The eight bytes after the report id at index 0.
inline std::array<uint8_t, 8> HeaderOf(const Report& request) {
    std::array<uint8_t, 8> header{};
    std::copy(request.begin() + 1, request.begin() + 9, header.begin());
    return header;
}

}  // namespace zelkar::sim::testing
