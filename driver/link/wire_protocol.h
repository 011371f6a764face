// The probe's report format: request header bytes, request classes,
// commands and their sub-codes.
#pragma once

#include <array>
#include <cstdint>

namespace zelkar {

using HidReport = std::array<std::uint8_t, 65>;

// Byte 2 of a request: what follows it on the link.
enum class RequestClass : std::uint8_t {
    Control = 0x01,     // nothing
    Breakpoint = 0x02,  // nothing
    WriteData = 0x03,   // data reports from the driver
    Query = 0x04,       // one answer report
    ReadBlocks = 0x05,  // count / 64 answer reports
};

// Byte 3 of a request.
enum class ProbeCommand : std::uint8_t {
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
constexpr std::uint16_t RunConnect = 0x0001;
constexpr std::uint16_t RunReset = 0x0003;
constexpr std::uint16_t RunStep = 0x0005;
constexpr std::uint16_t RunGo = 0x0006;
constexpr std::uint16_t RunHalt = 0x0007;
constexpr std::uint16_t DebugEnter = 0x0001;
constexpr std::uint16_t DebugLeave = 0x0002;
constexpr std::uint16_t ChipIdentify = 0x0000;
constexpr std::uint16_t ChipErase = 0x0002;

constexpr std::uint16_t kQueryAnswerLength = 0x0040;
constexpr std::uint8_t kRunStatusStopped = 2;

// Query answers carry 16-bit values high byte first.
inline std::uint16_t AnswerWord(const std::uint8_t* answer) {
    return static_cast<std::uint16_t>(answer[1] << 8 | answer[2]);
}

}  // namespace zelkar
