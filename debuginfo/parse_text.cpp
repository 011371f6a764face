/*
 * Turns text into numbers, pieces and printable quotes, holding no state between calls. The number
 * parsers answer bad input with nullopt rather than a partial value, and the signed one builds on
 * the unsigned one. Split, Words and BaseName return views into the caller's text, which must
 * outlive them.
 */
#include "debuginfo/parse_text.h"

#include <limits>

namespace zelkar::tool::detail {

std::optional<uint32_t> ParseHex(std::string_view text) {
    // Eight digits fill the 32 bits exactly, so the shift below cannot lose any; leading zeros
    // count towards the limit.
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

std::optional<uint32_t> ParseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64 bits cannot overflow.
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return uint32_t(value);
}

std::optional<int32_t> ParseSignedDecimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::optional<uint32_t> magnitude = ParseDecimal(text);
    if (!magnitude) return std::nullopt;
    // Widened first, since -2147483648 is valid while its magnitude does not fit int32_t.
    const int64_t value = negative ? -int64_t(*magnitude) : int64_t(*magnitude);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return int32_t(value);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const size_t at = text.find(separator);
        // With no separator left, npos takes the whole rest: "a," split at ',' gives "a" and "",
        // and empty text gives one empty piece.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return words;
        const size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return words;
        at = end;
    }
}

std::string Quoted(std::string_view text) {
    constexpr size_t kShown = 40;
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i) {
        // Unsigned, since a byte such as 0xE9 could otherwise be negative and index kHex out of
        // bounds.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            quoted += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
        }
    }
    return quoted + (text.size() > kShown ? "...\"" : "\"");
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    // A path ending in a slash gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace zelkar::tool::detail
