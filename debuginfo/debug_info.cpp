// Lookups over what the readers found, and the choice of file to read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"

namespace zelkar::tool {

// A .cdb is preferred to a .map. If the .cdb exists but cannot be read, its error is returned and
// the map is not tried in its place. With neither file the result is an empty DebugInfo and not an
// error, so callers have to ask HasSymbols or HasLines.
std::optional<DebugInfo> DebugInfo::LoadBeside(const std::string& hexPath, std::string* error) {
    std::filesystem::path cdb(hexPath);
    cdb.replace_extension(".cdb");
    std::filesystem::path map(hexPath);
    map.replace_extension(".map");
    std::error_code ignored;
    if (std::filesystem::exists(cdb, ignored)) return ReadCdb(cdb.string(), error);
    if (std::filesystem::exists(map, ignored)) return ReadMap(map.string(), error);
    return DebugInfo();
}

// Must run once lines_ and functions_ are complete: byAddress_ holds indices into lines_ that the
// binary searches rely on, so a later change to lines_ would put them out of step.
void DebugInfo::Index() {
    byAddress_.resize(lines_.size());
    std::iota(byAddress_.begin(), byAddress_.end(), size_t{0});
    // The sort has to be stable. LineAt takes the last record of those at one address, which means
    // the last in file order.
    std::stable_sort(byAddress_.begin(), byAddress_.end(),
                     [&](size_t a, size_t b) { return lines_[a].address < lines_[b].address; });

    // A function whose end sdcc did not record runs up to the next
    // function's start.
    std::vector<Function*> byStart;
    for (Function& function : functions_) {
        if (function.start) byStart.push_back(&function);
    }
    std::sort(byStart.begin(), byStart.end(),
              [](const Function* a, const Function* b) { return *a->start < *b->start; });
    for (size_t i = 0; i < byStart.size(); ++i) {
        Function& function = *byStart[i];
        if (function.end) continue;
        // Functions sharing a start are passed over, or the first would end before it begins. Ends
        // are inclusive: with starts 0x100, 0x100 and 0x180, the first two end at 0x17F. The last
        // function has nothing after it and ends at its own start.
        size_t next = i + 1;
        while (next < byStart.size() && *byStart[next]->start == *function.start) ++next;
        function.end = next < byStart.size() ? *byStart[next]->start - 1 : *function.start;
    }
}

bool DebugInfo::HasSymbols() const { return !symbols_.empty() || !functions_.empty(); }

bool DebugInfo::HasLines() const { return !lines_.empty(); }

std::string DebugInfo::Origin() const { return origin_.empty() ? "no debug information" : origin_; }

const StructLayout::Member* StructLayout::Find(std::string_view memberName) const {
    for (const Member& member : members) {
        if (member.name == memberName) return &member;
    }
    return nullptr;
}

unsigned StructLayout::Size() const {
    uint64_t end = 0;
    for (const Member& member : members) {
        // A bit-field can reach past the size of its type: start 6 and width 4 make 10 bits, which
        // take 2 bytes. Taking the maximum over all members also suits a union, whose members
        // share an offset. The sums are done in 64 bits so that they cannot wrap, and are capped
        // at the end.
        const unsigned bits = member.type.bitStart + member.type.bitWidth;
        end = std::max({end, uint64_t(member.offset) + member.type.size, uint64_t(member.offset) + (bits + 7) / 8});
    }
    return unsigned(std::min<uint64_t>(end, UINT32_MAX));
}

// A layout from the given module wins. Failing that, the first one of that name from another
// module is returned, so the result may belong to a different file.
const StructLayout* DebugInfo::FindStruct(std::string_view name, std::string_view module) const {
    const StructLayout* elsewhere = nullptr;
    for (const StructLayout& layout : structs_) {
        if (layout.name != name) continue;
        if (layout.module == module) return &layout;
        if (!elsewhere) elsewhere = &layout;
    }
    return elsewhere;
}

const Function* DebugInfo::FindFunction(std::string_view name) const {
    const Function* fileStatic = nullptr;
    for (const Function& function : functions_) {
        if (function.name != name) continue;
        // A function visible to the whole program is returned at once, even if a static one of the
        // same name came earlier.
        if (!function.fileStatic) return &function;
        if (!fileStatic) fileStatic = &function;
    }
    return fileStatic;
}

const Function* DebugInfo::FunctionAt(uint32_t pc) const {
    const Function* found = nullptr;
    for (const Function& function : functions_) {
        // Both ends are inclusive. Where ranges overlap, the function with the latest start wins,
        // which is the innermost one.
        if (function.start && function.end && *function.start <= pc && pc <= *function.end &&
            (!found || *function.start > *found->start)) {
            found = &function;
        }
    }
    return found;
}

const Function* DebugInfo::LibraryFunctionAt(uint32_t pc) const {
    // Of two names for one address ("_mullong", "_mullong_dummy"), the shorter.
    const Function* found = nullptr;
    for (const Function& function : library_) {
        // Start and end are dereferenced without a test, so library_ may only hold functions that
        // have both.
        if (*function.start > pc || pc > *function.end) continue;
        if (!found || *function.start > *found->start ||
            (*function.start == *found->start && function.name.size() < found->name.size())) {
            found = &function;
        }
    }
    return found;
}

std::optional<uint32_t> DebugInfo::AddressOfLine(std::string_view file, unsigned line, unsigned* actualLine) const {
    const std::string_view base = detail::BaseName(file);
    const SourceLine* best = nullptr;
    for (const SourceLine& record : lines_) {
        // A line without code moves on to the next one that has a record: with records for 23 and
        // 26, asking for 24 gives 26, which actualLine reports. Of several records for the chosen
        // line, the lowest address is taken.
        if (record.line < line || record.file != base) continue;
        if (!best || record.line < best->line || (record.line == best->line && record.address < best->address)) {
            best = &record;
        }
    }
    if (!best) return std::nullopt;
    if (actualLine) *actualLine = best->line;
    return best->address;
}

const SourceLine* DebugInfo::LineAt(uint32_t pc) const {
    const Function* function = FunctionAt(pc);
    if (!function) return LineOutsideFunctions(pc);
    // Two comparators are needed because std::lower_bound passes the element first and
    // std::upper_bound passes the value first.
    const auto addressBelow = [&](size_t index, uint32_t address) { return lines_[index].address < address; };
    const auto addressAbove = [&](uint32_t address, size_t index) { return address < lines_[index].address; };
    // The search is confined to the function's own records, so a pc before its first line is not
    // given a line of the function in front of it.
    const auto first = std::lower_bound(byAddress_.begin(), byAddress_.end(), *function->start, addressBelow);
    const auto last = std::upper_bound(first, byAddress_.end(), *function->end, addressAbove);
    if (first == last) return nullptr;
    // With records at 0x62, 0x65, 0x65 and 0x70 and a pc of 0x67, this finds 0x70. The record
    // before it gives the address 0x65, and the group is the two records there.
    const auto after = std::upper_bound(first, last, pc, addressAbove);
    // Before the first record (a prologue) the first one stands.
    const uint32_t address = lines_[after == first ? *first : *(after - 1)].address;
    const auto group = std::lower_bound(first, last, address, addressBelow);
    const auto groupEnd = std::upper_bound(group, last, address, addressAbove);
    // Several lines can start at one address. At the function's start they
    // are its header and its first statement, in either order: the statement
    // (the higher line) is the one that runs. Elsewhere sdcc writes a line
    // with no code of its own (a "while (1)", a return of a value already in
    // place) before the line whose code follows: the last record stands.
    const bool atStart = address == *function->start;
    const auto chosen =
        atStart ? std::max_element(group, groupEnd, [&](size_t a, size_t b) { return lines_[a].line < lines_[b].line; })
                : groupEnd - 1;
    return &lines_[*chosen];
}

// The nearest record at or below pc counts only if nothing shows that other code has begun since.
// It is refused when it lies inside a known function, or when a function or a label starts after
// it and no later than pc. A label at the record's own address does not rule it out.
const SourceLine* DebugInfo::LineOutsideFunctions(uint32_t pc) const {
    const auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), pc, [&](uint32_t address, size_t index) {
        return address < lines_[index].address;
    });
    if (after == byAddress_.begin()) return nullptr;
    const SourceLine& record = lines_[*(after - 1)];
    if (FunctionAt(record.address) != nullptr) return nullptr;
    for (const Function& function : functions_) {
        if (function.start && *function.start > record.address && *function.start <= pc) return nullptr;
    }
    for (const CodeLabel& label : codeLabels_) {
        if (label.address > record.address && label.address <= pc) return nullptr;
    }
    return &record;
}

std::optional<std::string> DebugInfo::CodeName(uint32_t pc) const {
    const CodeLabel* nearest = nullptr;
    for (const CodeLabel& label : codeLabels_) {
        // Stopping here relies on codeLabels_ being sorted by ascending address.
        if (label.address > pc) break;
        // A label's last address is inclusive. The strict comparison keeps the first of several
        // labels at one address.
        if (pc <= label.last && (nearest == nullptr || label.address > nearest->address)) nearest = &label;
    }
    if (nearest == nullptr) return std::nullopt;
    if (nearest->address == pc) return nearest->name;
    // The longest text is "+0x" with eight hex digits and the terminator, 12 characters. For a
    // label at 0x62 a pc of 0x65 gives "+0x3".
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%X", static_cast<unsigned>(pc - nearest->address));
    return nearest->name + offset;
}

bool DebugInfo::IsLineStart(uint32_t pc) const {
    const auto at = std::lower_bound(byAddress_.begin(), byAddress_.end(), pc,
                                     [&](size_t index, uint32_t address) { return lines_[index].address < address; });
    return at != byAddress_.end() && lines_[*at].address == pc;
}

// Looks from the inside out: locals of the current function, statics of its module, then globals.
// With a current function, a static of another module is not found; without one, the first static
// of that name in any module is taken as a last resort. Among locals of one name in different
// blocks, the first in file order is returned.
const Symbol* DebugInfo::FindVariable(std::string_view name, const Function* current) const {
    const auto find = [&](auto matches) -> const Symbol* {
        for (const Symbol& symbol : symbols_) {
            // String literals are passed over, so their generated names cannot be looked up as
            // variables.
            if (symbol.name == name && !symbol.compilerMade && matches(symbol)) return &symbol;
        }
        return nullptr;
    };
    if (current) {
        if (const Symbol* local = find([&](const Symbol& s) {
                return s.scope == Symbol::Scope::Local && s.function == current->name && s.module == current->module;
            })) {
            return local;
        }
        if (const Symbol* fileStatic = find(
                [&](const Symbol& s) { return s.scope == Symbol::Scope::FileStatic && s.module == current->module; })) {
            return fileStatic;
        }
    }
    if (const Symbol* global = find([](const Symbol& s) { return s.scope == Symbol::Scope::Global; })) return global;
    if (current) return nullptr;
    return find([](const Symbol& s) { return s.scope == Symbol::Scope::FileStatic; });
}

}  // namespace zelkar::tool
