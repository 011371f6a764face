#include "dap/memory_reference.h"

#include <cstdio>

#include "hosttool/commands/command_interpreter.h"

namespace zelkar::dap {

std::optional<MemoryReference> ParseMemoryReference(std::string_view text) {
    std::string_view name = "code";
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        name = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    const auto space = tool::FindMemorySpace(name);
    const auto address = tool::ParseNumber(text);
    if (!space || !address) return std::nullopt;
    // The SFRs are named by their own addresses, 80h-FFh.
    if (*address < space->first || *address > space->last) return std::nullopt;
    return MemoryReference{*space, *address};
}

std::string FormatMemoryReference(const MemoryReference& reference) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04X", reference.address);
    return reference.IsCode() ? std::string(text) : std::string(reference.space.name) + ":" + text;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = std::uint32_t{bytes[i]} << 16 |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < bytes.size() ? bytes[i + 2] : 0u);
        text += kDigits[chunk >> 18 & 63];
        text += kDigits[chunk >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[chunk >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    // Whole groups of four, as the protocol's clients write them: a text cut
    // short (unpadded, or a message truncated) would otherwise decode to
    // fewer bytes and be written as if it were all.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint32_t chunk = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int value;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=' && i + 2 >= text.size()) {  // only in a last group's last two places
            ++padding;
            continue;
        } else {
            return std::nullopt;
        }
        if (padding != 0) return std::nullopt;  // nothing after the padding
        chunk = chunk << 6 | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(chunk >> bits));
        }
    }
    // The bits left over belong to no byte: set, they were not written from
    // these bytes.
    if ((chunk & ((1U << bits) - 1)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace zelkar::dap
