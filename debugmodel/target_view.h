// What the debug model reads of a stopped target: memory of every space and
// the PC. The command line and the debug adapter give it the session's
// reads through the driver; tests give it a fake.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debuginfo/debug_info.h"

namespace zelkar::debug {

class TargetView {
public:
    // count bytes of a space from address: tool::Space::Code, Xdata, Pdata,
    // Data (0x00-0x7F direct RAM), Idata (0x00-0xFF indirect RAM) or Sfr
    // (0x80-0xFF). False when the read failed or the space has no memory.
    virtual bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) = 0;
    // The 16-bit PC of the stop.
    virtual std::uint16_t Pc() = 0;

protected:
    ~TargetView() = default;
};

}  // namespace zelkar::debug
