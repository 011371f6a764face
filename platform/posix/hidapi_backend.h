// The Linux HID devices, through hidapi's hidraw backend.
#pragma once

#include <vector>

#include "platform/common/hid_backend.h"

namespace zelkar {

class HidapiBackend final : public HidBackend {
public:
    bool OpenInterfaceSet() override;
    HidPathResult InterfacePath(unsigned index, std::string& path) override;
    bool QueryAttributes(const std::string& path, HidAttributes& attributes) override;
    void CloseInterfaceSet() override;
    DeviceHandle Open(const std::string& path) override;
    void Close(DeviceHandle device) override;
    IoStatus Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) override;
    IoStatus Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) override;

private:
    struct Device {
        std::string path;
        HidAttributes attributes;
    };
    std::vector<Device> snapshot_;
};

}  // namespace zelkar
