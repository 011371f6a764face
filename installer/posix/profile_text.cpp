#include "installer/posix/profile_text.h"

#include "installer/posix/utf8_text.h"

namespace zelkar::installer {

namespace {

// The profile functions take ^Z (a DOS end of file) for a space too.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string Trim(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Names and values are C strings to the profile functions: a NUL ends them.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// Names match without regard to ASCII letter case: both sides are folded.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// "[name]" gives the name: what lies between the '[' and the line's last
// ']', trimmed; anything else nothing.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string text = Trim(line);
    const std::size_t close = text.rfind(']');
    if (text.empty() || text.front() != '[' || close == std::string::npos) return std::nullopt;
    return UpToNul(Trim(text.substr(1, close - 1)));
}

// A key line's name: up to its first '='.
std::string KeyName(const std::string& line) { return UpToNul(Trim(line.substr(0, line.find('=')))); }

// A UTF-8 byte-order mark is no part of the first line; it stays in front.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

}  // namespace

ProfileDocument::ProfileDocument(const std::string& contents) {
    if (contents.compare(0, 3, kUtf8Mark) == 0) mark_ = kUtf8Mark;
    std::size_t start = mark_.size();
    while (start < contents.size()) {
        const std::size_t newline = contents.find('\n', start);
        if (newline == std::string::npos) {
            lines_.push_back({contents.substr(start), ""});
            break;
        }
        const bool crlf = newline > start && contents[newline - 1] == '\r';
        lines_.push_back({contents.substr(start, newline - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    Index();
}

// A nameless section ("[]", or the lines before the first section) and a
// second section of a name are read by no one: their keys are not indexed.
void ProfileDocument::Index() {
    sections_.clear();
    Section* current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const std::optional<std::string> name = SectionName(lines_[i].text)) {
            if (current != nullptr) current->last = i;
            current = nullptr;
            if (name->empty()) continue;
            const auto [section, added] = sections_.try_emplace(Folded(*name));
            if (!added) continue;
            section->second.header = i;
            section->second.first = i + 1;
            current = &section->second;
            continue;
        }
        if (current != nullptr) current->keys.try_emplace(Folded(KeyName(lines_[i].text)), i);
    }
    if (current != nullptr) current->last = lines_.size();
}

std::optional<std::string> ProfileDocument::Read(const std::string& section, const std::string& key) const {
    const auto found = sections_.find(Folded(Trim(section)));
    if (found == sections_.end()) return std::nullopt;
    const auto line = found->second.keys.find(Folded(Trim(key)));
    if (line == found->second.keys.end()) return std::nullopt;
    const std::string& text = lines_[line->second].text;
    const std::size_t equals = text.find('=');
    std::string value = equals == std::string::npos ? std::string() : UpToNul(Trim(text.substr(equals + 1)));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

void ProfileDocument::Write(const std::string& section, const std::string& key, const std::string& value) {
    // New lines take the file's own line ends; a new file gets Windows ones.
    std::string end = "\r\n";
    for (const Line& line : lines_) {
        if (!line.end.empty()) {
            end = line.end;
            break;
        }
    }
    // Names are written as they are looked up: trimmed.
    const std::string entry = Trim(key) + "=" + value;
    const auto found = sections_.find(Folded(Trim(section)));
    if (found == sections_.end()) {
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
        lines_.push_back({"[" + Trim(section) + "]", end});
        lines_.push_back({entry, end});
    } else if (const auto line = found->second.keys.find(Folded(Trim(key))); line != found->second.keys.end()) {
        lines_[line->second].text = entry;
    } else {
        std::size_t lastFilled = found->second.header;
        for (std::size_t i = found->second.first; i < found->second.last; ++i) {
            if (!Trim(lines_[i].text).empty()) lastFilled = i;
        }
        if (lines_[lastFilled].end.empty()) lines_[lastFilled].end = end;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, Line{entry, end});
    }
    Index();
}

std::string ProfileDocument::Text() const {
    std::string out = mark_;
    for (const Line& line : lines_) out += line.text + line.end;
    return out;
}

std::optional<std::string> ReadProfileValue(const std::string& contents, const std::string& section,
                                            const std::string& key) {
    return ProfileDocument(contents).Read(section, key);
}

std::string WriteProfileValue(const std::string& contents, const std::string& section, const std::string& key,
                              const std::string& value) {
    ProfileDocument document(contents);
    document.Write(section, key, value);
    return document.Text();
}

std::optional<DecodedProfile> DecodeProfile(const std::string& bytes) {
    DecodedProfile profile;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        profile.encoding = ProfileEncoding::Utf16LittleEndian;
    } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        profile.encoding = ProfileEncoding::Utf16BigEndian;
    } else {
        profile.text = bytes;
        return profile;
    }
    if (bytes.size() % 2 != 0) return std::nullopt;
    const bool little = profile.encoding == ProfileEncoding::Utf16LittleEndian;
    std::u16string units;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    // Kept unit for unit, lone surrogates too: the file comes back as it was.
    profile.text = Utf8(units, LoneSurrogates::Kept);
    return profile;
}

std::string EncodeProfile(const DecodedProfile& profile) {
    if (profile.encoding == ProfileEncoding::Bytes) return profile.text;
    const bool little = profile.encoding == ProfileEncoding::Utf16LittleEndian;
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf16(profile.text, LoneSurrogates::Kept)) {
        const auto low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

}  // namespace zelkar::installer
