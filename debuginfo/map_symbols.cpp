// Symbols from the linker's .map when there is no .cdb: C names (the
// map's "_name" entries) with the address and the space of their area,
// and no lines. The map gives no types: each object's type is unknown, its
// bytes those up to the next name of its area (at most kMostBytesShown).
// Functions are the symbols of code areas, each running to the next
// symbol or the area's end; a static function, which has no "_name", is
// found by the name sdcc's debug records give it ("Fblink$helper$0$0").
#include <algorithm>
#include <filesystem>
#include <map>

#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"
#include "debuginfo/read_file.h"

namespace zelkar::tool {
namespace {

using detail::ParseHex;
using detail::Words;

// The bytes shown of an object the map names: beyond this, the gap to the
// next name is more likely unnamed statics than one object.
constexpr uint32_t kMostBytesShown = 64;

struct Area {
    std::string name;
    std::string attributes;  // "REL,CON,CODE"
    uint32_t start = 0;
    uint32_t size = 0;
};

// "DSEG      00000000    00000080 =   128. bytes (REL,CON)", or the
// absolute area, whose name ".  .ABS." has a space in it.
std::optional<Area> ReadAreaLine(std::string_view line) {
    const size_t open = line.find(" bytes (");
    const size_t close = open == std::string_view::npos ? open : line.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> words = Words(line.substr(0, open));
    const auto equals = std::find(words.begin(), words.end(), std::string_view("="));
    if (equals - words.begin() < 3) return std::nullopt;
    const std::optional<uint32_t> start = ParseHex(*(equals - 2));
    const std::optional<uint32_t> size = ParseHex(*(equals - 1));
    if (!start || !size) return std::nullopt;
    Area area;
    area.name = words.front() == "." && words.size() > 1 ? std::string(words[1]) : std::string(words.front());
    area.attributes = std::string(line.substr(open + 8, close - open - 8));
    area.start = *start;
    area.size = *size;
    return area;
}

bool HasAttribute(const Area& area, std::string_view attribute) {
    for (const std::string_view a : detail::Split(area.attributes, ',')) {
        if (a == attribute) return true;
    }
    return false;
}

// Symbols of the absolute area are skipped: an sfr, an sbit and an
// __at variable look alike there.
std::optional<Space> SpaceOfArea(const Area& area) {
    if (area.name == ".ABS.") return std::nullopt;
    if (HasAttribute(area, "CODE")) return Space::Code;
    if (HasAttribute(area, "PAG") || area.name == "PSEG") return Space::Pdata;
    if (HasAttribute(area, "XDATA")) return Space::Xdata;
    if (area.name == "BSEG" || HasAttribute(area, "BIT")) return Space::Bit;
    if (area.name == "ISEG" || area.name == "SSEG" || area.name == "IABS") return Space::Idata;
    return Space::Data;
}

// Code areas that hold data rather than functions.
bool HoldsFunctions(const Area& area) {
    return HasAttribute(area, "CODE") && area.name != "CONST" && area.name != "XINIT" && area.name != "CABS";
}

// "Fblink$helper$0$0": the name of file-static function helper of module
// blink; empty for every other name.
std::string StaticFunctionName(std::string_view name) {
    const std::vector<std::string_view> parts = detail::Split(name, '$');
    if (parts.size() != 4 || parts[0].size() < 2 || parts[0].front() != 'F' || parts[1].empty() || parts[2] != "0" ||
        parts[3] != "0") {
        return {};
    }
    return std::string(parts[1]);
}

struct MapEntry {
    uint32_t address;
    std::string name;    // as in the map, "_main"
    std::string module;  // may be empty
};

// "C:   0000007F  _main  blink" or "     00000008  _counter  blink". A
// line with the area letter ("C:", "D:") must have a hex address, else
// *malformed is set; without it, a line is a symbol only if it has one.
std::optional<MapEntry> ReadSymbolLine(std::string_view line, bool* malformed) {
    std::vector<std::string_view> words = Words(line);
    const bool lettered = !words.empty() && words.front().size() == 2 && words.front().back() == ':';
    if (lettered) words.erase(words.begin());
    const std::optional<uint32_t> address =
        words.size() >= 2 && words.size() <= 3 && words[0].size() == 8 ? ParseHex(words[0]) : std::nullopt;
    if (!address) {
        *malformed = lettered;
        return std::nullopt;
    }
    return MapEntry{*address, std::string(words[1]), words.size() == 3 ? std::string(words[2]) : std::string()};
}

std::optional<DebugInfo> Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

}  // namespace

std::optional<DebugInfo> DebugInfo::ReadMap(const std::string& mapPath, std::string* error) {
    std::string why;
    const std::optional<std::string> text = detail::ReadFileText(mapPath, &why);
    if (!text) return Fail(error, why);
    std::optional<DebugInfo> info = ReadMapNamed(*text, mapPath, error);
    if (info) {
        const std::filesystem::path path(mapPath);
        info->origin_ = path.filename().string() + " (symbols only)";
        info->directory_ = path.parent_path().string();
        info->stem_ = path.stem().string();
    }
    return info;
}

std::optional<DebugInfo> DebugInfo::ReadMapText(std::string_view text, std::string* error) {
    return ReadMapNamed(text, "map text", error);
}

std::optional<DebugInfo> DebugInfo::ReadMapNamed(std::string_view text, const std::string& displayName,
                                                 std::string* error) {
    DebugInfo info;
    std::optional<Area> area;
    bool sawArea = false;
    std::string failure;
    std::vector<std::pair<Function, uint32_t>> functions;  // with the end of their area
    // Every name's address and every area's start in each space, and where
    // the areas end: what bounds the bytes of the object at a name (sdld
    // gives DSEG a size past the areas placed after it).
    std::map<Space, std::vector<uint32_t>> namedAddresses;
    std::map<std::string, uint64_t> areaEnds;
    std::vector<std::string> symbolAreas;  // parallel to info.symbols_
    detail::ForEachLine(text, [&](std::string_view line, size_t number) {
        if (std::optional<Area> next = ReadAreaLine(line)) {
            area = std::move(next);
            sawArea = true;
            areaEnds[area->name] = uint64_t(area->start) + area->size;
            if (const std::optional<Space> space = SpaceOfArea(*area); space && area->size > 0) {
                namedAddresses[*space].push_back(area->start);
            }
            return true;
        }
        bool malformed = false;
        const std::optional<MapEntry> entry = ReadSymbolLine(line, &malformed);
        if (malformed) {
            failure = displayName + ": line " + std::to_string(number) + ": bad symbol address";
            return false;
        }
        if (!entry || !area) return true;
        const std::optional<Space> space = SpaceOfArea(*area);
        if (!space) return true;
        namedAddresses[*space].push_back(entry->address);
        const std::string staticFunction = HoldsFunctions(*area) ? StaticFunctionName(entry->name) : std::string();
        if (staticFunction.empty() && (entry->name.size() < 2 || entry->name.front() != '_')) return true;
        Symbol symbol;
        // sdcc prefixes C names with '_'
        symbol.name = staticFunction.empty() ? entry->name.substr(1) : staticFunction;
        symbol.scope = staticFunction.empty() ? Symbol::Scope::Global : Symbol::Scope::FileStatic;
        symbol.module = entry->module;
        symbol.type.base = CType::Base::Unknown;
        symbol.space = *space;
        symbol.address = entry->address;
        if (HoldsFunctions(*area)) {
            symbol.type.declarators.push_back(CType::Declarator{CType::Declarator::Function});
            const uint64_t areaLast = uint64_t(area->start) + std::max<uint32_t>(area->size, 1) - 1;
            Function function;
            function.name = symbol.name;
            function.module = symbol.module;
            function.fileStatic = !staticFunction.empty();
            function.start = entry->address;
            functions.emplace_back(std::move(function), uint32_t(std::min<uint64_t>(areaLast, UINT32_MAX)));
        }
        info.symbols_.push_back(std::move(symbol));
        symbolAreas.push_back(area->name);
        return true;
    });
    if (!failure.empty()) return Fail(error, failure);
    if (!sawArea) return Fail(error, displayName + ": line 1: not a linker map (no area found)");

    for (auto& [name, addresses] : namedAddresses) std::sort(addresses.begin(), addresses.end());
    for (size_t i = 0; i < info.symbols_.size(); ++i) {
        Symbol& symbol = info.symbols_[i];
        if (!symbol.type.declarators.empty()) continue;  // a function: no bytes to show
        const std::vector<uint32_t>& addresses = namedAddresses[symbol.space];
        const auto next = std::upper_bound(addresses.begin(), addresses.end(), *symbol.address);
        uint64_t end = next != addresses.end() ? *next : areaEnds[symbolAreas[i]];
        if (end <= *symbol.address) end = uint64_t(*symbol.address) + 1;
        symbol.type.size = unsigned(std::min<uint64_t>(end - *symbol.address, kMostBytesShown));
    }

    // Each function ends before the next symbol of its area.
    std::sort(functions.begin(), functions.end(),
              [](const auto& a, const auto& b) { return *a.first.start < *b.first.start; });
    for (size_t i = 0; i < functions.size(); ++i) {
        Function& function = functions[i].first;
        uint32_t end = std::max(functions[i].second, *function.start);
        if (i + 1 < functions.size() && *functions[i + 1].first.start > *function.start) {
            end = std::min(end, *functions[i + 1].first.start - 1);
        }
        function.end = end;
        info.functions_.push_back(std::move(function));
    }
    info.origin_ = displayName + " (symbols only)";
    info.codeLabels_ = ReadCodeLabels(text);
    info.Index();
    return info;
}

// The code areas' symbols under their C names ("_main" is main,
// "Fblink$pause$0$0" the static pause), each area's start under the
// area's name. sdcc's own labels for lines, asm lines, function ends and
// debug names ("C$", "A$", "XF", "XG", "G$") and its string literals are
// left out.
std::vector<CodeLabel> DebugInfo::ReadCodeLabels(std::string_view mapText) {
    std::vector<CodeLabel> labels;
    std::optional<Area> area;
    detail::ForEachLine(mapText, [&](std::string_view line, size_t) {
        if (std::optional<Area> next = ReadAreaLine(line)) {
            area = std::move(next);
            if (HoldsFunctions(*area) && area->size > 0) {
                labels.push_back({area->name, area->start, area->start + area->size - 1, true});
            }
            return true;
        }
        bool malformed = false;
        const std::optional<MapEntry> entry = ReadSymbolLine(line, &malformed);
        if (!entry || !area || !HoldsFunctions(*area) || area->size == 0) return true;
        std::string_view name = entry->name;
        if (name.empty() || name[0] == '.' || name.substr(0, 2) == "A$" || name.substr(0, 2) == "C$" ||
            name.substr(0, 2) == "G$" || name.substr(0, 2) == "XF" || name.substr(0, 2) == "XG") {
            return true;
        }
        std::string shown;
        if (name[0] == 'F' && name.find('$') != std::string_view::npos) {
            const std::vector<std::string_view> parts = detail::Split(name, '$');
            if (parts.size() < 2 || parts[1].empty()) return true;
            shown = std::string(parts[1]);
        } else if (name.size() > 1 && name[0] == '_' && name[1] != '_') {
            shown = std::string(name.substr(1));  // sdcc prefixes C names with '_'
        } else {
            shown = std::string(name);
        }
        // sdcc's string literals ("Fblinky$__str_1$0_0$0") are data, whatever
        // area holds them.
        if (shown.rfind("__str_", 0) == 0) return true;
        labels.push_back({shown, entry->address, area->start + area->size - 1, false});
        return true;
    });
    // At one address a symbol before its area's name.
    std::stable_sort(labels.begin(), labels.end(), [](const CodeLabel& a, const CodeLabel& b) {
        return a.address != b.address ? a.address < b.address : !a.area && b.area;
    });
    return labels;
}

}  // namespace zelkar::tool
