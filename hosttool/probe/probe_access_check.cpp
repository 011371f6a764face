/*
 * Explains a missing probe by listing the matching HID devices and trying to open one directly.
 * The outcome of that open selects the advice: replug, fix permissions, or read the system's
 * error. With no usable entry in the list, the probe is reported as not found.
 */
#include "hosttool/probe/probe_access_check.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelkar::tool {
namespace {

constexpr unsigned short kVendor = 0x0F60;
constexpr unsigned short kProduct = 0x4820;

}  // namespace

std::string ExplainMissingProbe() {
    const std::string ids = "vendor 0x0F60, product 0x4820";
    if (hid_init() != 0) return "no probe found (" + ids + "): the HID devices cannot be listed";
    hid_device_info* list = hid_enumerate(kVendor, kProduct);
    std::string answer;
    // Every branch after the open sets the answer, so only the first device with a path is tried.
    for (hid_device_info* info = list; info != nullptr && answer.empty(); info = info->next) {
        if (info->path == nullptr) continue;
        // Opened for both reading and writing, since read access alone would not show that the
        // probe can be used.
        const int fd = ::open(info->path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            answer = std::string("a probe is present at ") + info->path +
                     " and opens, but did not answer the driver: unplug it and plug it in again";
        } else if (errno == EACCES || errno == EPERM) {
            answer = std::string("a probe is present at ") + info->path +
                     " but this user may not open it: permissions are the likely cause. Install the udev rule "
                     "(see the README: udev/60-zelkar-probe.rules) and plug the probe in again";
        } else {
            answer =
                std::string("a probe is present at ") + info->path + " but cannot be opened: " + std::strerror(errno);
        }
    }
    // The answer holds its own copy of the path, so the list can be freed here.
    hid_free_enumeration(list);
    if (answer.empty()) answer = "no probe found (" + ids + "): is it plugged in? --sim uses the simulated probe";
    return answer;
}

}  // namespace zelkar::tool
