// Memory references as the adapter gives them to the client: a code address
// is a plain number ("0x0040"), as instruction references are; any other
// space carries its name ("xdata:0x0100").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosttool/commands/memory_spaces.h"

namespace zelkar::dap {

struct MemoryReference {
    tool::MemorySpaceInfo space;
    std::uint32_t address = 0;

    bool IsCode() const { return space.tag == kSpaceCode; }
};

// nullopt for an unknown space or an address outside it.
std::optional<MemoryReference> ParseMemoryReference(std::string_view text);
std::string FormatMemoryReference(const MemoryReference& reference);

// readMemory's and writeMemory's data; nullopt for text that is not base64.
std::string Base64(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

}  // namespace zelkar::dap
