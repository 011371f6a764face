// Finding the probe among the HID interfaces by vendor id, product id and
// one of two device versions. The first match wins; a match that cannot be
// opened ends the search.
#include "driver/link/probe_link.h"

namespace zelkar {

bool ProbeLink::Matches(const HidAttributes& attributes) const {
    // The match fields are 32-bit; one above 0xFFFF never equals a 16-bit id.
    return attributes.vendorId == vendorId && attributes.productId == productId &&
           (attributes.versionNumber == versionA || attributes.versionNumber == versionB);
}

int ProbeLink::openHidDevice() {
    // A handle still open from an earlier search (a reconnect, the settings
    // dialog) is closed rather than forgotten.
    closeHidDevice();
    int result = 1;
    if (!platform_.hidOpenInterfaceSet()) return result;
    std::string path;
    for (unsigned index = 0;; ++index) {
        const HidPathResult found = platform_.hidInterfacePath(index, path);
        if (found == HidPathResult::NoMore) break;
        if (found == HidPathResult::OutOfMemory) {
            result = -1;
            break;
        }
        if (found == HidPathResult::Failed) continue;
        HidAttributes attributes;
        if (!platform_.hidQueryAttributes(path, attributes)) continue;
        if (!Matches(attributes)) continue;
        deviceHandle = platform_.hidOpen(path);
        result = DeviceOpen() ? 0 : 1;
        break;
    }
    platform_.hidCloseInterfaceSet();
    return result;
}

void ProbeLink::closeHidDevice() {
    if (!DeviceOpen()) return;
    platform_.hidClose(deviceHandle);
    deviceHandle = kClosedDevice;
    // An answer that a read gave up on can still come after the probe is
    // opened again (a session ended and started within the drain's quiet
    // time): the next connection's first request drains it.
}

void ProbeLink::CreateLinkMutex() {
    CloseLinkMutex();  // an earlier connection's mutex is not leaked
    linkMutex = platform_.createMutex();
}

void ProbeLink::CloseLinkMutex() {
    if (linkMutex == kNoMutex) return;
    platform_.closeMutex(linkMutex);
    linkMutex = kNoMutex;
}

bool ProbeLink::acquireLink() {
    const MutexWait wait =
        linkMutex == kNoMutex ? MutexWait::NotObtained : platform_.waitMutex(linkMutex, kLinkLockTimeoutMs);
    if (wait == MutexWait::ObtainedAbandoned) {
        // Its holder ended mid-exchange: the answer it waited for may still come.
        appendErrorLog("Link lock abandoned\r\n");
        answerMayArriveLate_ = true;
    }
    return wait != MutexWait::NotObtained;
}

void ProbeLink::releaseLink() {
    if (linkMutex != kNoMutex) platform_.releaseMutex(linkMutex);
}

void ProbeLink::appendErrorLog(const std::string& text) { platform_.appendErrorLog(text); }

}  // namespace zelkar
