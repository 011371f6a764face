// The probe writes nothing but code memory: the first refused write of a
// session tells the user why, the later ones stay quiet.
#pragma once

#include <atomic>

#include "driver/link/host_channel.h"

namespace zelkar {

class CannotWriteNotice {
public:
    explicit CannotWriteNotice(HostChannel& host) : host_(host) {}

    void Say() {
        if (told_.exchange(true)) return;
        host_.Print("This probe cannot write data memory or registers.\n");
    }
    void NewSession() { told_ = false; }

private:
    HostChannel& host_;
    std::atomic<bool> told_{false};
};

}  // namespace zelkar
