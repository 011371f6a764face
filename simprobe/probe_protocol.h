// The probe's side of the wire: request header layout, request classes,
// commands and their sub-codes, and the builders for answer reports.
// Written apart from the driver's driver/link/wire_protocol.h on purpose: the
// simulated probe is an independent peer, so a mistake in one copy shows up
// as a failing exchange instead of hiding in a definition both sides share.
#pragma once

#include <cstdint>

#include "simprobe/hid_report.h"

namespace zelkar::sim {

// Byte 2 of a request: what follows it on the link.
enum class RequestClass : uint8_t {
    Control = 0x01,     // nothing follows
    Breakpoint = 0x02,  // nothing follows
    WriteData = 0x03,   // data reports from the host
    Query = 0x04,       // one answer report
    ReadBlocks = 0x05,  // count / 64 answer reports
};

// Byte 3 of a request.
enum class ProbeCommand : uint8_t {
    Run = 0x01,
    DebugMode = 0x02,
    Chip = 0x03,
    FlashImage = 0x04,
    ProgramCounter = 0x05,
    Data = 0x07,
    Idata = 0x08,
    Sfr = 0x09,
    Xdata = 0x0A,
    Code = 0x0B,
    SetBreakpoint = 0x0C,
    ClearBreakpoint = 0x0D,
};

// Sub-codes carried in the parameter.
inline constexpr uint16_t kRunConnect = 0x0001;
inline constexpr uint16_t kRunReset = 0x0003;
inline constexpr uint16_t kRunStep = 0x0005;
inline constexpr uint16_t kRunGo = 0x0006;
inline constexpr uint16_t kRunHalt = 0x0007;
inline constexpr uint16_t kDebugEnter = 0x0001;
inline constexpr uint16_t kDebugLeave = 0x0002;
inline constexpr uint16_t kChipIdentify = 0x0000;
inline constexpr uint16_t kChipErase = 0x0002;

// Byte 1 of a run status answer.
inline constexpr uint8_t kRunStatusRunning = 1;
inline constexpr uint8_t kRunStatusStopped = 2;

inline constexpr uint16_t kQueryAnswerLength = 0x0040;
inline constexpr std::size_t kBlockSize = 64;  // payload bytes of one data or answer report

// Bytes 1-8 of a request; both 16-bit fields travel little-endian.
struct Request {
    uint8_t requestClass = 0;
    uint8_t command = 0;
    uint16_t parameter = 0;
    uint16_t count = 0;

    friend bool operator==(const Request&, const Request&) = default;
};

Request DecodeRequest(const Report& report);

// The 65 bytes a host writes for the request; bytes 0, 1, 4 and 9-64 are 0.
Report EncodeRequest(const Request& request);
Report EncodeRequest(RequestClass requestClass, ProbeCommand command, uint16_t parameter, uint16_t count);

// A data report: byte 0 = 0, bytes 1-64 = the block (zero-padded past 'length').
Report EncodeDataReport(const uint8_t* block, std::size_t length);

// Query answers: a 16-bit value high byte first in bytes 1-2, or a status byte.
Report EncodeValueAnswer(uint16_t value);
Report EncodeStatusAnswer(uint8_t status);

}  // namespace zelkar::sim
