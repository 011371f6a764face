// The host channel as the IDE has it: texts go to its output window as
// messages (a download's under their own kind), boxes are owned by its
// window, and the callback is the one it handed over.
#pragma once

#include "driver/host/host_cells.h"
#include "driver/host/session_flags.h"
#include "driver/link/host_channel.h"
#include "platform/platform.h"

namespace zelkar {

class HostWindowChannel final : public HostChannel {
public:
    HostWindowChannel(Platform& platform, const HostCells& host, const SessionFlags& flags)
        : platform_(platform), host_(host), flags_(flags) {}

    void Output(const char* text) override;
    int Box(const char* text, const char* caption, unsigned style) override;
    std::intptr_t CallHost(std::uint32_t code, void* pointer) override;

private:
    Platform& platform_;
    const HostCells& host_;
    const SessionFlags& flags_;
};

}  // namespace zelkar
