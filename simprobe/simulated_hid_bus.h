// A set of simulated HID devices behind the driver's HID port: enumerated in
// the order they were added (unplugged ones drop out), opened shared
// (refused for devices held exclusively or gone), and read and written by
// open id. Ids start at 1 and are never reused.
//
// Time-outs are accepted and not waited out: every answer is queued when its
// request is written, so a read that finds nothing would find nothing after
// any wait. It returns 0 (timed out) at once.
//
// Calls with an id that is not open fail (write: kErrorInvalidHandle, read:
// -1, close: nothing) and are counted in StrayHandleCalls().
//
// Thread safety: the device list and the open ids are guarded by the bus's
// mutex; each device guards its own state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/include/zelkar/zelkar_native.h"
#include "simprobe/simulated_hid_device.h"
#include "simprobe/simulated_probe.h"

namespace zelkar::sim {

class SimulatedHidBus {
public:
    SimulatedHidBus() = default;
    SimulatedHidBus(const SimulatedHidBus&) = delete;
    SimulatedHidBus& operator=(const SimulatedHidBus&) = delete;

    void Add(std::shared_ptr<SimulatedHidDevice> device);
    std::shared_ptr<SimulatedProbe> AddProbe(ProbeSettings settings = {}, std::unique_ptr<Target> target = nullptr);
    std::shared_ptr<SilentHidDevice> AddSilentDevice(HidDeviceIdentity identity);

    // The C port wired to this bus; it points at the bus, which must outlive
    // its registration with the driver.
    ZelkarHidPort Port();

    // The port's operations, for C++ callers.
    int Enumerate(ZelkarHidDeviceInfo* devices, int capacity) const;
    intptr_t Open(const char* path);
    uint32_t Write(intptr_t id, const uint8_t* report, unsigned timeoutMs);
    int Read(intptr_t id, uint8_t* report, unsigned timeoutMs);
    void Close(intptr_t id);

    // --- Bookkeeping for tests ------------------------------------------
    std::size_t OpenIds() const;       // open now
    unsigned SuccessfulOpens() const;  // since the bus was made
    unsigned RefusedOpens() const;
    unsigned StrayHandleCalls() const;

private:
    std::shared_ptr<SimulatedHidDevice> DeviceFor(intptr_t id);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimulatedHidDevice>> devices_;
    std::map<intptr_t, std::shared_ptr<SimulatedHidDevice>> open_;
    intptr_t nextId_ = 1;
    unsigned successfulOpens_ = 0;
    unsigned refusedOpens_ = 0;
    unsigned strayHandleCalls_ = 0;
};

}  // namespace zelkar::sim
