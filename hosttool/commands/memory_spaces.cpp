#include "hosttool/commands/memory_spaces.h"

namespace zelkar::tool {
namespace {

// DATA and the SFRs share the driver's DATA space: offsets below 0x80 are the
// direct RAM, from 0x80 up the special function registers.
constexpr MemorySpaceInfo kSpaces[] = {
    {"code", kSpaceCode, 0x0000, 0xFFFF}, {"xdata", kSpaceXdata, 0x0000, 0xFFFF}, {"pdata", kSpacePdata, 0x00, 0xFF},
    {"data", kSpaceData, 0x00, 0x7F},     {"idata", kSpaceIdata, 0x00, 0xFF},     {"sfr", kSpaceData, 0x80, 0xFF},
};

}  // namespace

std::optional<MemorySpaceInfo> FindMemorySpace(std::string_view name) {
    for (const MemorySpaceInfo& space : kSpaces) {
        if (name == space.name) return space;
    }
    return std::nullopt;
}

std::string MemorySpaceNames() {
    std::string names;
    for (const MemorySpaceInfo& space : kSpaces) {
        if (!names.empty()) names += ", ";
        names += space.name;
    }
    return names;
}

}  // namespace zelkar::tool
