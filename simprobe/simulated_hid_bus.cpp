/*
 * Connects a C-style port of function pointers to a set of simulated devices. Port() stores the
 * bus as the context, and each Port function casts it back and forwards to the matching method.
 * Open turns a path into an id, which Write and Read resolve through DeviceFor before calling the
 * device. The bus's mutex covers the lists and counters but is released before a device reads or
 * writes.
 */
#include "simprobe/simulated_hid_bus.h"

#include <cstring>

namespace zelkar::sim {
namespace {

SimulatedHidBus& BusOf(void* context) { return *static_cast<SimulatedHidBus*>(context); }

int PortEnumerate(void* context, ZelkarHidDeviceInfo* devices, int capacity) {
    return BusOf(context).Enumerate(devices, capacity);
}

intptr_t PortOpen(void* context, const char* path) { return BusOf(context).Open(path); }

uint32_t PortWrite(void* context, intptr_t device, const uint8_t* report, unsigned timeoutMs) {
    return BusOf(context).Write(device, report, timeoutMs);
}

int PortRead(void* context, intptr_t device, uint8_t* report, unsigned timeoutMs) {
    return BusOf(context).Read(device, report, timeoutMs);
}

void PortClose(void* context, intptr_t device) { BusOf(context).Close(device); }

}  // namespace

void SimulatedHidBus::Add(std::shared_ptr<SimulatedHidDevice> device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

std::shared_ptr<SimulatedProbe> SimulatedHidBus::AddProbe(ProbeSettings settings, std::unique_ptr<Target> target) {
    auto probe = std::make_shared<SimulatedProbe>(std::move(settings), std::move(target));
    Add(probe);
    return probe;
}

std::shared_ptr<SilentHidDevice> SimulatedHidBus::AddSilentDevice(HidDeviceIdentity identity) {
    auto device = std::make_shared<SilentHidDevice>(std::move(identity));
    Add(device);
    return device;
}

ZelkarHidPort SimulatedHidBus::Port() {
    ZelkarHidPort port{};
    port.context = this;
    port.enumerate = PortEnumerate;
    port.open = PortOpen;
    port.write = PortWrite;
    port.read = PortRead;
    port.close = PortClose;
    return port;
}

int SimulatedHidBus::Enumerate(ZelkarHidDeviceInfo* devices, int capacity) const {
    std::lock_guard lock(mutex_);
    int present = 0;
    for (const auto& device : devices_) {
        if (!device->Present()) continue;
        // A null array or a short one limits only what is filled in, not the count returned: with
        // three devices present and a capacity of 2, two entries are written and 3 is returned.
        if (devices != nullptr && present < capacity) {
            const HidDeviceIdentity& identity = device->Identity();
            // The path is borrowed from the device's identity, not copied, so the entry must not
            // be used after that device is gone.
            devices[present] = {identity.path.c_str(), identity.vendorId, identity.productId, identity.versionNumber};
        }
        ++present;
    }
    return present;
}

intptr_t SimulatedHidBus::Open(const char* path) {
    std::lock_guard lock(mutex_);
    if (path != nullptr) {
        for (const auto& device : devices_) {
            if (device->Identity().path != path) continue;
            // Leaves the loop instead of looking further: the first device with this path decides,
            // and the attempt is counted as refused below, as is a null path.
            if (!device->Present() || device->HeldExclusively()) break;
            const intptr_t id = nextId_++;
            // The map shares ownership, so the device lives at least as long as the id is open.
            open_[id] = device;
            ++successfulOpens_;
            return id;
        }
    }
    ++refusedOpens_;
    return -1;
}

// Returns a shared pointer by value, so a Close on another thread can remove the id during a read
// or write without destroying the device under it. A failed lookup is counted here, once for Write
// and Read alike.
std::shared_ptr<SimulatedHidDevice> SimulatedHidBus::DeviceFor(intptr_t id) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it != open_.end()) return it->second;
    ++strayHandleCalls_;
    return nullptr;
}

uint32_t SimulatedHidBus::Write(intptr_t id, const uint8_t* report, unsigned) {
    auto device = DeviceFor(id);
    return device ? device->Write(report) : kErrorInvalidHandle;
}

int SimulatedHidBus::Read(intptr_t id, uint8_t* report, unsigned) {
    auto device = DeviceFor(id);
    return device ? device->Read(report) : kReadFailed;
}

void SimulatedHidBus::Close(intptr_t id) {
    std::lock_guard lock(mutex_);
    // erase() returns the number of entries removed, so closing the same id twice counts the
    // second call as stray.
    if (open_.erase(id) == 0) ++strayHandleCalls_;
}

std::size_t SimulatedHidBus::OpenIds() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

unsigned SimulatedHidBus::SuccessfulOpens() const {
    std::lock_guard lock(mutex_);
    return successfulOpens_;
}

unsigned SimulatedHidBus::RefusedOpens() const {
    std::lock_guard lock(mutex_);
    return refusedOpens_;
}

unsigned SimulatedHidBus::StrayHandleCalls() const {
    std::lock_guard lock(mutex_);
    return strayHandleCalls_;
}

}  // namespace zelkar::sim
