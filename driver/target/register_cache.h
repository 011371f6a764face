// The driver's copy of the 8051 core registers, refreshed from the probe
// after every stop.
#pragma once

#include <array>
#include <cstdint>

#include <zelkar/ide_records.h>

namespace zelkar {

struct RegisterCache {
    std::array<std::uint8_t, 8> r{};  // the bank PSW selected at the last refresh
    TargetAddress pc = 0;             // CodeAddress(16-bit PC)
    std::uint8_t sp = 0, psw = 0, b = 0, acc = 0, dpl = 0, dph = 0;
    std::uint8_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;

    bool operator==(const RegisterCache&) const = default;
};

constexpr TargetAddress kCodeSpace = CodeAddress(0);

}  // namespace zelkar
