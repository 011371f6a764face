// The HID half of the platform seam, so a platform can switch between the
// operating system's devices and a host-supplied port.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelkar {

// Both backends list the present devices with their attributes when
// discovery starts; the walk and the attribute look-up work on that list.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Fills the list afresh; false when no list can be had.
    virtual bool OpenInterfaceSet() = 0;
    HidPathResult InterfacePath(unsigned index, std::string& path);
    bool QueryAttributes(const std::string& path, HidAttributes& attributes);
    void CloseInterfaceSet() { snapshot_.clear(); }
    virtual DeviceHandle Open(const std::string& path) = 0;
    virtual void Close(DeviceHandle device) = 0;
    virtual IoStatus Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) = 0;
    virtual IoStatus Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) = 0;

protected:
    struct Device {
        std::string path;
        HidAttributes attributes;
    };
    std::vector<Device> snapshot_;
};

}  // namespace zelkar
