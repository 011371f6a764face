// The memory spaces a user names in commands, their address ranges, and the
// driver's address of a byte in them.
#pragma once

#include <zelkar/ide_protocol.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelkar::tool {

struct MemorySpaceInfo {
    const char* name;           // as typed: "code", "xdata", ...
    MemorySpaceCode tag;        // the driver's space code in bits 24-31
    std::uint32_t first, last;  // offsets the space has
};

// nullopt for an unknown name.
std::optional<MemorySpaceInfo> FindMemorySpace(std::string_view name);
// "code, xdata, pdata, data, idata, sfr"
std::string MemorySpaceNames();
inline std::uint32_t DriverAddress(const MemorySpaceInfo& space, std::uint32_t offset) {
    return SpaceAddress(space.tag, offset);
}

}  // namespace zelkar::tool
