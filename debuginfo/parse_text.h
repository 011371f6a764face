// Small checked text helpers for the debug file readers: numbers that must
// fit, fields split without copying, base names of paths. Nothing here
// indexes past the text it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::tool::detail {

// 1 to 8 hex digits, nothing else.
std::optional<uint32_t> ParseHex(std::string_view text);
// Decimal digits that fit in 32 bits, nothing else.
std::optional<uint32_t> ParseDecimal(std::string_view text);
// An optional '-' then decimal digits, within int32_t.
std::optional<int32_t> ParseSignedDecimal(std::string_view text);

// Every piece between separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator);
// Pieces between runs of spaces and tabs.
std::vector<std::string_view> Words(std::string_view text);

// Text in double quotes for an error message: at most its first 40 bytes
// (then "..."), those outside printable ASCII as \xNN, so that a line of
// binary junk still gives a short message that can be read.
std::string Quoted(std::string_view text);

// The part after the last '/' or '\\'.
std::string_view BaseName(std::string_view path);

// Calls lineFn(line, number) for each line, without its '\r', numbered
// from 1; stops and returns false as soon as lineFn does.
template <typename LineFn>
bool ForEachLine(std::string_view text, LineFn lineFn) {
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!lineFn(line, ++number)) return false;
    }
    return true;
}

}  // namespace zelkar::tool::detail
