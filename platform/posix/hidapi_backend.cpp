#include "platform/posix/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>

namespace zelkar {

bool HidapiBackend::OpenInterfaceSet() {
    snapshot_.clear();
    if (hid_init() != 0) return false;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* info = list; info != nullptr; info = info->next) {
        snapshot_.push_back({info->path != nullptr ? info->path : "",
                             HidAttributes{info->vendor_id, info->product_id, info->release_number}});
    }
    hid_free_enumeration(list);
    return true;
}

DeviceHandle HidapiBackend::Open(const std::string& path) {
    hid_device* device = hid_open_path(path.c_str());
    return device != nullptr ? reinterpret_cast<DeviceHandle>(device) : kClosedDevice;
}

void HidapiBackend::Close(DeviceHandle device) {
    if (device != kClosedDevice) hid_close(reinterpret_cast<hid_device*>(device));
}

// hidraw writes go to the kernel's queue and do not wait for the device;
// hidapi offers no bound on them beyond that.
IoStatus HidapiBackend::Write(DeviceHandle device, const std::uint8_t* report, unsigned) {
    if (device == kClosedDevice) return {kDeviceNotConnected, false};
    const int written = hid_write(reinterpret_cast<hid_device*>(device), report, kReportSize);
    if (written >= 0) return {0, false};
    return {errno != 0 ? static_cast<std::uint32_t>(errno) : kDeviceNotConnected, false};
}

// The probe uses no numbered reports: hidapi delivers the 64 payload bytes
// without the report id, which is byte 0 (always 0) of our reports.
IoStatus HidapiBackend::Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) {
    if (device == kClosedDevice) return {kDeviceNotConnected, false};
    std::memset(report, 0, kReportSize);
    const int read = hid_read_timeout(reinterpret_cast<hid_device*>(device), report + 1, kReportSize - 1,
                                      static_cast<int>(timeoutMs));
    if (read > 0) return {0, false};
    if (read == 0) return {kTimeoutError, true};
    return {errno != 0 ? static_cast<std::uint32_t>(errno) : kDeviceNotConnected, false};
}

}  // namespace zelkar
