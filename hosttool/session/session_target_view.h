// The debug model's view of the session's stopped target: its memory read
// through the driver (AG_MemAcc), space by space, and the PC of the stop.
#pragma once

#include <algorithm>
#include <vector>

#include "debugmodel/target_view.h"
#include "hosttool/commands/memory_spaces.h"
#include "hosttool/session/debug_session.h"

namespace zelkar::tool {

class SessionTargetView final : public debug::TargetView {
public:
    explicit SessionTargetView(DebugSession& session) : session_(session) {}

    // The spaces as the commands name them: their ranges and the driver's
    // address of each byte (the SFRs are DATA offsets 80h-FFh to it).
    bool Read(Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        const auto info = FindMemorySpace(SpaceName(space));
        if (!info || address < info->first || address > info->last) return false;
        if (count == 0) return true;
        if (count > info->last - address + 1) return false;
        std::vector<std::uint8_t> bytes;
        if (!session_.Read(DriverAddress(*info, address), static_cast<std::uint32_t>(count), bytes) ||
            bytes.size() != count) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), out);
        return true;
    }
    std::uint16_t Pc() override { return session_.Pc(); }

private:
    DebugSession& session_;
};

}  // namespace zelkar::tool
