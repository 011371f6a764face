/*
 * Answers the device walk and the attribute look-up from the stored list, without asking the
 * system again.
 */
#include "platform/common/hid_backend.h"

namespace zelkar {

HidPathResult HidBackend::InterfacePath(unsigned index, std::string& path) {
    if (index >= snapshot_.size()) return HidPathResult::NoMore;
    path = snapshot_[index].path;
    // Failed concerns this index only: later ones may still hold a path.
    return path.empty() ? HidPathResult::Failed : HidPathResult::Ok;
}

bool HidBackend::QueryAttributes(const std::string& path, HidAttributes& attributes) {
    for (const Device& device : snapshot_) {
        if (device.path == path) {
            attributes = device.attributes;
            return true;
        }
    }
    return false;
}

}  // namespace zelkar
