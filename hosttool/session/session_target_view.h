// The debug model's view of the session's stopped target: its memory read
// through the driver (AG_MemAcc), space by space, and the PC of the stop.
#pragma once

#include <algorithm>
#include <vector>

#include "debugmodel/target_view.h"
#include "hosttool/session/debug_session.h"

namespace zelkar::tool {

class SessionTargetView final : public debug::TargetView {
public:
    explicit SessionTargetView(DebugSession& session) : session_(session) {}

    bool Read(Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        std::uint8_t tag = 0;
        std::uint32_t end = 0;
        switch (space) {
            case Space::Code: tag = kSpaceCode, end = 0x10000; break;
            case Space::Xdata: tag = kSpaceXdata, end = 0x10000; break;
            case Space::Pdata: tag = kSpacePdata, end = 0x100; break;
            case Space::Data: tag = kSpaceData, end = 0x80; break;
            case Space::Idata: tag = kSpaceIdata, end = 0x100; break;
            case Space::Sfr:
                if (address < 0x80) return false;
                tag = kSpaceData, end = 0x100;  // the SFRs are DATA offsets 80h-FFh to the driver
                break;
            default: return false;
        }
        if (count == 0) return true;
        if (address >= end || count > end - address) return false;
        std::vector<std::uint8_t> bytes;
        if (!session_.Read(SpaceAddress(tag, address), static_cast<std::uint32_t>(count), bytes) ||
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
