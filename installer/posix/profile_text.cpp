#include "installer/posix/profile_text.h"

#include <cctype>
#include <vector>

namespace zelkar::installer {

namespace {

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or "" (the last line)
};

std::vector<Line> SplitLines(const std::string& contents) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t newline = contents.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({contents.substr(start), ""});
            break;
        }
        const bool crlf = newline > start && contents[newline - 1] == '\r';
        lines.push_back({contents.substr(start, newline - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

// The profile functions take ^Z (a DOS end of file) for a space too.
bool IsSpace(char c) { return c == '\x1a' || std::isspace(static_cast<unsigned char>(c)); }

std::string Trim(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Names and values are C strings to the profile functions: a NUL ends them.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "[name]" gives the name: what lies between the '[' and the line's last
// ']', trimmed; anything else nothing.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string text = Trim(line);
    const std::size_t close = text.rfind(']');
    if (text.empty() || text.front() != '[' || close == std::string::npos) return std::nullopt;
    return UpToNul(Trim(text.substr(1, close - 1)));
}

// A section named in a file matches the name asked for trimmed; a nameless
// one ("[]", or the lines before the first section) matches none.
bool IsSection(const std::string& name, const std::string& section) {
    return !name.empty() && SameName(name, Trim(section));
}

bool IsKey(const std::string& line, const std::string& key, std::string* value = nullptr) {
    const std::size_t equals = line.find('=');
    const std::string name = UpToNul(Trim(equals == std::string::npos ? line : line.substr(0, equals)));
    if (!SameName(name, Trim(key))) return false;
    if (value != nullptr) *value = equals == std::string::npos ? std::string() : UpToNul(Trim(line.substr(equals + 1)));
    return true;
}

// Lines [first, last) of the section's body; first == npos when missing.
struct Span {
    std::size_t header = std::string::npos;
    std::size_t first = 0, last = 0;
};

Span FindSection(const std::vector<Line>& lines, const std::string& section) {
    Span span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string> name = SectionName(lines[i].text);
        if (!name) continue;
        if (span.header != std::string::npos) {
            span.last = i;
            return span;
        }
        if (IsSection(*name, section)) {
            span.header = i;
            span.first = i + 1;
        }
    }
    span.last = lines.size();
    return span;
}

// A UTF-8 byte-order mark is no part of the first line; it stays in front.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

std::string ByteOrderMark(const std::string& contents) {
    return contents.compare(0, 3, kUtf8Mark) == 0 ? kUtf8Mark : "";
}

std::string Join(const std::string& mark, const std::vector<Line>& lines) {
    std::string out = mark;
    for (const Line& line : lines) out += line.text + line.end;
    return out;
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& contents, const std::string& section,
                                            const std::string& key) {
    const std::vector<Line> lines = SplitLines(contents.substr(ByteOrderMark(contents).size()));
    const Span span = FindSection(lines, section);
    if (span.header == std::string::npos) return std::nullopt;
    for (std::size_t i = span.first; i < span.last; ++i) {
        std::string value;
        if (!IsKey(lines[i].text, key, &value)) continue;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

std::string WriteProfileValue(const std::string& contents, const std::string& section, const std::string& key,
                              const std::string& value) {
    const std::string mark = ByteOrderMark(contents);
    std::vector<Line> lines = SplitLines(contents.substr(mark.size()));
    // New lines take the file's own line ends; a new file gets Windows ones.
    std::string end = "\r\n";
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            end = line.end;
            break;
        }
    }
    // Names are written as they are looked up: trimmed.
    const std::string entry = Trim(key) + "=" + value;
    const Span span = FindSection(lines, section);
    if (span.header == std::string::npos) {
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
        lines.push_back({"[" + Trim(section) + "]", end});
        lines.push_back({entry, end});
        return Join(mark, lines);
    }
    std::size_t lastFilled = span.header;
    for (std::size_t i = span.first; i < span.last; ++i) {
        if (IsKey(lines[i].text, key)) {
            lines[i].text = entry;
            return Join(mark, lines);
        }
        if (!Trim(lines[i].text).empty()) lastFilled = i;
    }
    if (lines[lastFilled].end.empty()) lines[lastFilled].end = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, Line{entry, end});
    return Join(mark, lines);
}

}  // namespace zelkar::installer
