// What sdcc writes beside the .cdb and leaves out of it. Each module's
// listing (NAME.rst, the linker's copy of NAME.asm with the addresses it
// placed things at; else NAME.asm, without them) has, per function,
//   ;b                         Allocated with name '_leaf3_PARM_2'
//   ;a                         Allocated to registers r7
//   ;r                         Allocated to registers
//   ;u                         Allocated to stack - _bp +1
// for every local, where the .cdb has no record for some of them, and
// labels such as "_ready::" in its bit area, whose address the .cdb never
// gives for a relocatable __bit. After a function's allocations comes the
// source line of its header,
//   ;	src/blinky.c:30: static int add(int a, int b)
// which tells which of them are its parameters, in their order.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tuple>
#include <filesystem>
#include <map>
#include <set>

#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"
#include "debuginfo/read_file.h"

namespace zelkar::tool {
namespace {

using detail::Words;

// The .rst's columns: the address the line was placed at, then from column
// 40 the .asm line it lists.
constexpr size_t kListedTextColumn = 40;

struct Label {
    std::optional<uint32_t> address;  // from a .rst only
    Space space = Space::Unknown;
    unsigned size = 0;  // from the ".ds N" after it
    bool global = false;
};

struct Allocation {
    enum class Kind { Registers, Named, Stack } kind = Kind::Registers;
    std::string function;
    std::string name;
    std::vector<std::string> registers;  // none: sdcc gave it no register
    std::string label;
    int stackOffset = 0;
};

struct Listing {
    bool relocated = false;  // a .rst: labels have addresses
    std::string file;        // its name, for messages
    std::map<std::string, Label> labels;
    std::vector<Allocation> allocations;
    std::map<std::string, std::vector<std::string>> parameters;  // by function, in the header's order
    // A parameter's declared type where it is a plain arithmetic one
    // ("unsigned int"), by "function$name".
    std::map<std::string, CType> parameterTypes;
};

// "int", "unsigned char", "long" and the like, sdcc's sizes; nullopt for
// pointers, structs and anything else.
std::optional<CType> PlainType(std::string_view declaration) {
    CType type;
    bool named = false;
    for (std::string_view word : Words(declaration)) {
        if (word == "unsigned") {
            type.isUnsigned = true;
        } else if (word == "signed" || word == "const" || word == "volatile" || word == "register") {
        } else if (word == "char" || word == "short" || word == "int" || word == "long") {
            if (named && !(word == "int" && (type.base == CType::Base::Short || type.base == CType::Base::Long))) {
                return std::nullopt;
            }
            if (!named)
                type.base = word == "char"    ? CType::Base::Char
                            : word == "short" ? CType::Base::Short
                            : word == "int"   ? CType::Base::Int
                                              : CType::Base::Long;
            named = true;
        } else {
            return std::nullopt;  // a pointer, a struct, a typedef, a memory space
        }
    }
    if (!named && !type.isUnsigned) return std::nullopt;
    if (!named) type.base = CType::Base::Int;
    type.size = type.base == CType::Base::Char ? 1 : type.base == CType::Base::Long ? 4 : 2;
    return type;
}

// The parameter names of "static int add(int a, int b)" for function add:
// the last name of each declaration between its parentheses.
std::optional<std::vector<std::string>> HeaderParameters(std::string_view line, const std::string& function,
                                                         std::map<std::string, CType>& types) {
    size_t at = 0;
    for (;;) {
        at = line.find(function + "(", at);
        if (at == std::string_view::npos) return std::nullopt;
        const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '*' || line[at - 1] == '\t';
        if (starts) break;
        at += function.size();
    }
    const size_t open = at + function.size();
    const size_t close = line.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string> names;
    for (std::string_view part : detail::Split(line.substr(open + 1, close - open - 1), ',')) {
        if (const size_t bracket = part.find('['); bracket != std::string_view::npos) part = part.substr(0, bracket);
        while (!part.empty() && (std::isspace(static_cast<unsigned char>(part.back())) != 0)) part.remove_suffix(1);
        size_t start = part.size();
        while (start > 0 &&
               (std::isalnum(static_cast<unsigned char>(part[start - 1])) != 0 || part[start - 1] == '_')) {
            --start;
        }
        const std::string_view name = part.substr(start);
        if (name.empty() || name == "void" || start == 0) continue;  // "(void)", or a type with no name
        names.emplace_back(name);
        if (const std::optional<CType> type = PlainType(part.substr(0, start))) {
            types[function + "$" + std::string(name)] = *type;
        }
    }
    return names;
}

Space SpaceOfArea(std::string_view name, std::string_view attributes) {
    if (attributes.find("BIT") != std::string_view::npos) return Space::Bit;
    if (attributes.find("CODE") != std::string_view::npos) return Space::Code;
    if (attributes.find("PAG") != std::string_view::npos) return Space::Pdata;
    if (attributes.find("XDATA") != std::string_view::npos) return Space::Xdata;
    if (name == "ISEG" || name == "IABS" || name == "SSEG") return Space::Idata;
    if (attributes.find("DATA") != std::string_view::npos) return Space::Data;
    return Space::Unknown;
}

bool IsLabelName(std::string_view text) {
    if (text.empty() || std::isdigit(uint8_t(text.front()))) return false;
    for (const char c : text) {
        if (!std::isalnum(uint8_t(c)) && c != '_' && c != '$') return false;
    }
    return true;
}

// ";a      Allocated to registers r6 r7 " and the like; false for others.
bool ReadAllocation(std::string_view text, Allocation& allocation) {
    const std::vector<std::string_view> words = Words(text.substr(1));
    if (words.size() < 3 || words[1] != "Allocated") return false;
    allocation.name = std::string(words[0]);
    if (words[2] == "with" && words.size() >= 5 && words[3] == "name") {
        std::string_view label = words[4];
        if (label.size() < 3 || label.front() != '\'' || label.back() != '\'') return false;
        allocation.kind = Allocation::Kind::Named;
        allocation.label = std::string(label.substr(1, label.size() - 2));
        return true;
    }
    if (words[2] != "to" || words.size() < 4) return false;
    if (words[3] == "registers") {
        allocation.kind = Allocation::Kind::Registers;
        for (size_t i = 4; i < words.size(); ++i) allocation.registers.emplace_back(words[i]);
        return true;
    }
    // "Allocated to stack - _bp +1"
    if (words[3] == "stack" && words.size() >= 7 && words[5] == "_bp") {
        std::string_view offset = words[6];
        if (!offset.empty() && offset.front() == '+') offset.remove_prefix(1);
        const std::optional<int32_t> value = detail::ParseSignedDecimal(offset);
        if (!value) return false;
        allocation.kind = Allocation::Kind::Stack;
        allocation.stackOffset = *value;
        return true;
    }
    return false;
}

Listing ReadListing(std::string_view text, bool relocated) {
    Listing listing;
    listing.relocated = relocated;
    std::string areaName, areaAttributes, lastLabel;
    std::string function;  // of the allocation block being read
    std::string header;    // the function whose header line comes next
    detail::ForEachLine(text, [&](std::string_view line, size_t) {
        std::optional<uint32_t> address;
        if (relocated) {
            if (line.size() < kListedTextColumn) return true;
            const std::vector<std::string_view> placed = Words(line.substr(0, 13));
            if (!placed.empty()) address = detail::ParseHex(placed.front());
            line = line.substr(kListedTextColumn);
        }
        if (line.rfind(";Allocation info for local variables in function '", 0) == 0) {
            const size_t open = line.find('\'');
            const size_t close = line.rfind('\'');
            function = close > open ? std::string(line.substr(open + 1, close - open - 1)) : std::string();
            header = function;
            return true;
        }
        if (!function.empty()) {
            Allocation allocation;
            if (!line.empty() && line.front() == ';') {
                allocation.function = function;
                if (ReadAllocation(line, allocation)) listing.allocations.push_back(std::move(allocation));
                return true;
            }
            function.clear();
        }
        if (!header.empty() && !line.empty() && line.front() == ';') {
            if (auto names = HeaderParameters(line, header, listing.parameterTypes)) {
                listing.parameters[header] = std::move(*names);
                header.clear();
            }
            return true;
        }
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) return true;
        if (words[0] == ".area" && words.size() >= 2) {
            areaName = std::string(words[1]);
            areaAttributes = words.size() >= 3 ? std::string(words[2]) : std::string();
            lastLabel.clear();
            return true;
        }
        if (words[0] == ".ds" && words.size() >= 2 && !lastLabel.empty()) {
            if (const std::optional<uint32_t> size = detail::ParseDecimal(words[1])) {
                listing.labels[lastLabel].size = *size;
            }
            lastLabel.clear();
            return true;
        }
        const std::string_view word = words[0];
        const bool global = word.size() > 2 && word.substr(word.size() - 2) == "::";
        const std::string_view name = word.substr(0, word.size() - (global ? 2 : 1));
        if (words.size() == 1 && word.back() == ':' && IsLabelName(name) && line.front() != '\t') {
            Label label;
            label.address = address;
            label.space = SpaceOfArea(areaName, areaAttributes);
            label.global = global;
            listing.labels[std::string(name)] = label;
            lastLabel = std::string(name);
        }
        return true;
    });
    return listing;
}

std::optional<Listing> ListingOf(const std::filesystem::path& folder, const std::string& module) {
    for (const char* extension : {".rst", ".asm"}) {
        const std::filesystem::path path = folder / (module + extension);
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) continue;
        std::string unread;
        const std::optional<std::string> text = detail::ReadFileText(path.string(), &unread);
        if (!text) continue;
        Listing listing = ReadListing(*text, std::string_view(extension) == ".rst");
        listing.file = path.filename().string();
        return listing;
    }
    return std::nullopt;
}

const char* const kKeptNowhere = "sdcc gave it no register or memory of its own (the code holds it only in passing)";

}  // namespace

void DebugInfo::FillFromListings() {
    std::set<std::string> modules;
    for (const Function& function : functions_) modules.insert(function.module);
    for (const Symbol& symbol : symbols_) modules.insert(symbol.module);
    modules.erase("");
    std::map<std::string, Listing> listings;
    for (const std::string& module : modules) {
        if (std::optional<Listing> listing = ListingOf(directory_, module)) listings[module] = std::move(*listing);
    }

    const auto findLocal = [&](const std::string& module, const Allocation& allocation) -> Symbol* {
        for (Symbol& symbol : symbols_) {
            if (symbol.scope == Symbol::Scope::Local && symbol.module == module &&
                symbol.function == allocation.function && symbol.name == allocation.name) {
                return &symbol;
            }
        }
        return nullptr;
    };
    std::vector<Symbol> added;
    for (const auto& [module, listing] : listings) {
        for (const Allocation& allocation : listing.allocations) {
            Symbol* known = findLocal(module, allocation);
            Symbol unrecorded;
            if (!known) {
                // sdcc's record of its type is missing too: only its size is known.
                unrecorded.name = allocation.name;
                unrecorded.scope = Symbol::Scope::Local;
                unrecorded.module = module;
                unrecorded.function = allocation.function;
                unrecorded.type.base = CType::Base::Unknown;
            }
            Symbol& symbol = known ? *known : unrecorded;
            switch (allocation.kind) {
                case Allocation::Kind::Registers:
                    if (known && symbol.space != Space::Register) continue;
                    symbol.space = Space::Register;
                    if (symbol.registers.empty()) symbol.registers = allocation.registers;
                    if (symbol.registers.empty()) symbol.whyNoLocation = kKeptNowhere;
                    if (!known) symbol.type.size = unsigned(symbol.registers.size());
                    break;
                case Allocation::Kind::Named: {
                    const auto label = listing.labels.find(allocation.label);
                    const auto linked =
                        unclaimedAddresses_.find("L" + module + "." + allocation.function + "$" + allocation.name);
                    if (label != listing.labels.end()) {
                        if (symbol.space == Space::Unknown || !known) symbol.space = label->second.space;
                        if (!known) symbol.type.size = label->second.size;
                        if (!symbol.address) symbol.address = label->second.address;
                    }
                    if (!symbol.address && linked != unclaimedAddresses_.end()) symbol.address = linked->second;
                    if (!symbol.address) {
                        symbol.whyNoLocation = "sdcc placed it at " + allocation.label + ", which " + listing.file +
                                               " gives no address (the .rst beside the .cdb has it)";
                    }
                    break;
                }
                case Allocation::Kind::Stack:
                    if (known) continue;
                    symbol.space = Space::Stack;
                    symbol.stackOffset = allocation.stackOffset;
                    break;
            }
            if (!known) added.push_back(std::move(unrecorded));
        }
    }
    // Parameters are known by name; those added are put in the header's
    // order, as a call stack lists them.
    const auto parameterIndex = [&](const Symbol& symbol) -> size_t {
        const auto listing = listings.find(symbol.module);
        if (listing == listings.end()) return SIZE_MAX;
        const auto names = listing->second.parameters.find(symbol.function);
        if (names == listing->second.parameters.end()) return SIZE_MAX;
        const auto at = std::find(names->second.begin(), names->second.end(), symbol.name);
        return at == names->second.end() ? SIZE_MAX : static_cast<size_t>(at - names->second.begin());
    };
    for (Symbol& symbol : symbols_) {
        if (symbol.scope == Symbol::Scope::Local && parameterIndex(symbol) != SIZE_MAX) symbol.parameter = true;
    }
    std::stable_sort(added.begin(), added.end(), [&](const Symbol& a, const Symbol& b) {
        const size_t first = parameterIndex(a), second = parameterIndex(b);
        return std::tie(a.module, a.function, first) < std::tie(b.module, b.function, second);
    });
    for (Symbol& symbol : added) {
        symbol.parameter = parameterIndex(symbol) != SIZE_MAX;
        // The header's plain type, where it fits what sdcc allocated.
        const Listing& listing = listings[symbol.module];
        const auto declared = listing.parameterTypes.find(symbol.function + "$" + symbol.name);
        if (symbol.parameter && declared != listing.parameterTypes.end() &&
            (symbol.type.size == 0 || symbol.type.size == declared->second.size)) {
            symbol.type = declared->second;
        }
        symbols_.push_back(std::move(symbol));
    }

    // A relocatable __bit: its label in the bit area of the module that
    // defines it (an extern one's module only declares it).
    for (Symbol& symbol : symbols_) {
        if (symbol.space != Space::Bit || symbol.address || symbol.scope == Symbol::Scope::Local) continue;
        const std::string label = "_" + symbol.name;
        const auto placed = [&](const Listing& listing) -> std::optional<uint32_t> {
            const auto found = listing.labels.find(label);
            if (found == listing.labels.end() || found->second.space != Space::Bit) return std::nullopt;
            if (symbol.scope == Symbol::Scope::Global && !found->second.global) return std::nullopt;
            return found->second.address;
        };
        if (const auto own = listings.find(symbol.module); own != listings.end()) symbol.address = placed(own->second);
        for (auto it = listings.begin();
             !symbol.address && symbol.scope == Symbol::Scope::Global && it != listings.end(); ++it) {
            symbol.address = placed(it->second);
        }
        if (!symbol.address) {
            symbol.whyNoLocation = "sdcc wrote no address for this relocatable bit, and no " + symbol.module +
                                   ".rst beside the .cdb gives one";
        }
    }
}

}  // namespace zelkar::tool
