// A stopped target made of plain arrays, for the debug model's tests.
#pragma once

#include <array>
#include <cstring>

#include "debugmodel/target_view.h"

namespace zelkar::debug::testing {

// Tests fill the zeroed arrays directly and Read copies out of them by space. Data and Idata share
// iram, and Pdata is the first page of xdata.
struct FakeTarget : TargetView {
    std::array<std::uint8_t, 0x10000> code{}, xdata{};
    std::array<std::uint8_t, 0x100> iram{}, sfr{};
    std::uint16_t pc = 0;

    bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        const std::uint8_t* from = nullptr;
        std::size_t size = 0;
        switch (space) {
            case tool::Space::Code: from = code.data(), size = code.size(); break;
            case tool::Space::Xdata: from = xdata.data(), size = xdata.size(); break;
            case tool::Space::Pdata: from = xdata.data(), size = 0x100; break;
            // Direct addresses from 0x80 up mean SFRs, so only Idata reaches the upper half of
            // iram.
            case tool::Space::Data: from = iram.data(), size = 0x80; break;
            case tool::Space::Idata: from = iram.data(), size = iram.size(); break;
            case tool::Space::Sfr:
                if (address < 0x80) return false;
                from = sfr.data(), size = sfr.size();
                break;
            default: return false;
        }
        // A range must fit whole, or out stays untouched: two bytes at Data 0x7F end at 0x81, past
        // 0x80, and fail.
        if (address + count > size) return false;
        std::memcpy(out, from + address, count);
        return true;
    }
    std::uint16_t Pc() override { return pc; }
};

}  // namespace zelkar::debug::testing
