// A HID device on the simulated bus: its identity, whether another program
// holds it exclusively, whether it is still plugged in, and its report I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "simprobe/hid_report.h"

namespace zelkar::sim {

struct HidDeviceIdentity {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

class SimulatedHidDevice {
public:
    explicit SimulatedHidDevice(HidDeviceIdentity identity) : identity_(std::move(identity)) {}
    virtual ~SimulatedHidDevice() = default;
    SimulatedHidDevice(const SimulatedHidDevice&) = delete;
    SimulatedHidDevice& operator=(const SimulatedHidDevice&) = delete;

    const HidDeviceIdentity& Identity() const { return identity_; }

    // Host to device: 0, or an error code.
    virtual uint32_t Write(const uint8_t* report) = 0;
    // Device to host: kReadOk, kReadTimedOut (nothing to read) or kReadFailed.
    virtual int Read(uint8_t* report) = 0;

    // Held exclusively by another program: opening it is refused.
    void SetHeldExclusively(bool held) { heldExclusively_ = held; }
    bool HeldExclusively() const { return heldExclusively_; }

    // Gone for good: every later I/O fails, enumeration no longer lists it
    // and it cannot be opened.
    void Unplug() { present_ = false; }
    bool Present() const { return present_; }

private:
    const HidDeviceIdentity identity_;
    std::atomic<bool> heldExclusively_{false};
    std::atomic<bool> present_{true};
};

// Any other HID device (a mouse, a keyboard): takes writes, never answers.
class SilentHidDevice : public SimulatedHidDevice {
public:
    using SimulatedHidDevice::SimulatedHidDevice;
    uint32_t Write(const uint8_t* report) override;
    int Read(uint8_t* report) override;
};

}  // namespace zelkar::sim
