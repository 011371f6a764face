// The Linux HID devices, through hidapi's hidraw backend.
#pragma once

#include "platform/common/hid_backend.h"

namespace zelkar {

class HidapiBackend final : public HidBackend {
public:
    bool OpenInterfaceSet() override;
    DeviceHandle Open(const std::string& path) override;
    void Close(DeviceHandle device) override;
    IoStatus Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) override;
    IoStatus Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) override;
};

}  // namespace zelkar
