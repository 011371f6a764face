/*
 * Forwards HID calls to the callbacks in a host's port and turns their results into the backend's
 * own. Each call works on a copy of the port taken under the lock and runs the callback with the
 * lock released, so a callback may itself call SetPort. A call under way keeps using the old copy
 * and its context.
 */
#include "platform/common/hid_port_backend.h"

namespace zelkar {

void HidPortBackend::SetPort(const ZelkarHidPort* port) {
    std::lock_guard lock(mutex_);
    // Null stores an empty port, after which enumeration and opening fail and transfers report a
    // device not connected.
    port_ = port != nullptr ? *port : ZelkarHidPort{};
}

bool HidPortBackend::HasPort() {
    std::lock_guard lock(mutex_);
    return port_.enumerate != nullptr;
}

ZelkarHidPort HidPortBackend::Port() {
    std::lock_guard lock(mutex_);
    return port_;
}

bool HidPortBackend::OpenInterfaceSet() {
    const ZelkarHidPort port = Port();
    snapshot_.clear();
    if (port.enumerate == nullptr) return false;
    std::vector<ZelkarHidDeviceInfo> infos(16);
    int present = port.enumerate(port.context, infos.data(), static_cast<int>(infos.size()));
    // A count above the room offered is taken as the total: 20 against 16 grows the list to 20 and
    // asks again.
    if (present > static_cast<int>(infos.size())) {
        infos.resize(static_cast<std::size_t>(present));
        present = port.enumerate(port.context, infos.data(), present);
    }
    // Bounded by both numbers, since the second count may have grown again. A zero or negative
    // count leaves an empty list and still returns true.
    for (int i = 0; i < present && i < static_cast<int>(infos.size()); ++i) {
        const ZelkarHidDeviceInfo& info = infos[static_cast<std::size_t>(i)];
        snapshot_.push_back(
            {info.path != nullptr ? info.path : "", HidAttributes{info.vendorId, info.productId, info.versionNumber}});
    }
    return true;
}

DeviceHandle HidPortBackend::Open(const std::string& path) {
    const ZelkarHidPort port = Port();
    if (port.open == nullptr) return kClosedDevice;
    const std::intptr_t device = port.open(port.context, path.c_str());
    return device < 0 ? kClosedDevice : device;
}

void HidPortBackend::Close(DeviceHandle device) {
    const ZelkarHidPort port = Port();
    if (port.close != nullptr && device != kClosedDevice) port.close(port.context, device);
}

IoStatus HidPortBackend::Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) {
    const ZelkarHidPort port = Port();
    if (port.write == nullptr || device == kClosedDevice) return {kDeviceNotConnected, false};
    return {port.write(port.context, device, report, timeoutMs), false};
}

IoStatus HidPortBackend::Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) {
    const ZelkarHidPort port = Port();
    if (port.read == nullptr || device == kClosedDevice) return {kDeviceNotConnected, false};
    const int result = port.read(port.context, device, report, timeoutMs);
    // Positive is success, zero a timeout, negative a lost device. Write differs: it passes the
    // port's result on unchanged.
    if (result > 0) return {0, false};
    if (result == 0) return {kTimeoutError, true};
    return {kDeviceNotConnected, false};
}

}  // namespace zelkar
