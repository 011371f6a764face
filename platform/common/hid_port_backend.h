// HID devices supplied by a host program through a ZelkarHidPort.
#pragma once

#include <zelkar/zelkar_native.h>

#include <mutex>
#include <vector>

#include "platform/common/hid_backend.h"

namespace zelkar {

// The port may be replaced while other calls run; each of them fetches its own copy through Port
// first.
class HidPortBackend final : public HidBackend {
public:
    void SetPort(const ZelkarHidPort* port);
    bool HasPort();

    bool OpenInterfaceSet() override;
    DeviceHandle Open(const std::string& path) override;
    void Close(DeviceHandle device) override;
    IoStatus Write(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) override;
    IoStatus Read(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) override;

private:
    ZelkarHidPort Port();

    // Guards port_ only. The inherited snapshot_ is filled and read without it, so the device walk
    // needs a single thread or a lock of the caller's.
    std::mutex mutex_;
    ZelkarHidPort port_{};
};

}  // namespace zelkar
