// The HID half of the platform seam, so a platform can switch between the
// operating system's devices and a host-supplied port.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelkar {

class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual bool OpenInterfaceSet() = 0;
    virtual HidPathResult InterfacePath(unsigned index, std::string& path) = 0;
    virtual bool QueryAttributes(const std::string& path, HidAttributes& attributes) = 0;
    virtual void CloseInterfaceSet() = 0;
    virtual DeviceHandle Open(const std::string& path) = 0;
    virtual void Close(DeviceHandle device) = 0;
    virtual IoStatus Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) = 0;
    virtual IoStatus Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) = 0;
};

// Error code reported for a device that is gone or was never open.
constexpr std::uint32_t kDeviceNotConnected = 1167;  // the Windows ERROR_DEVICE_NOT_CONNECTED value

}  // namespace zelkar
