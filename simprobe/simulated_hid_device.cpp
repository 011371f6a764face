/*
 * Both calls look only at the presence flag: a present device discards writes and lets reads time
 * out, and an unplugged one fails both.
 */
#include "simprobe/simulated_hid_device.h"

namespace zelkar::sim {

uint32_t SilentHidDevice::Write(const uint8_t*) { return Present() ? 0 : kErrorDeviceNotConnected; }

int SilentHidDevice::Read(uint8_t*) { return Present() ? kReadTimedOut : kReadFailed; }

}  // namespace zelkar::sim
