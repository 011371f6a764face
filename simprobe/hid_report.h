// One HID report as it crosses the link, and the error codes the simulated
// devices hand back. The codes are Windows error numbers so that the driver's
// error log reads the same as with a real device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelkar::sim {

inline constexpr std::size_t kReportSize = 65;  // report id + 64 payload bytes

using Report = std::array<uint8_t, kReportSize>;

inline constexpr uint32_t kErrorInvalidHandle = 6;          // no such open device id
inline constexpr uint32_t kErrorGeneralFailure = 31;        // default for injected write failures
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;  // the device is gone

// Read results, as the HID port hands them back.
inline constexpr int kReadOk = 1;
inline constexpr int kReadTimedOut = 0;
inline constexpr int kReadFailed = -1;

inline Report ToReport(const uint8_t* bytes) {
    Report report{};
    for (std::size_t i = 0; i < kReportSize; ++i) report[i] = bytes[i];
    return report;
}

}  // namespace zelkar::sim
