// The host tool's reader of sdcc's .cdb and the linker's .map on any text.
// The input is a choice byte (bit 0: a map rather than a cdb; the rest
// picks addresses to look up), then the file's text.
//
// Checks: sanitizers (no read past a buffer); a read that fails says which
// line and what, as "NAME: line N: WHAT" with N a line of the text and WHAT
// printable and at most 200 bytes whatever the line held; a read
// that succeeds answers every lookup the host tool makes (functions and
// lines at addresses, the address of each line, each variable by name from
// each function, each type spelt and each value formatted from its bytes
// and from too few), and the answers are consistent: a function found at
// an address holds it, a line found for a line number is at or below it
// and is one of the records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/debug_info.h"

namespace {

using zelkar::tool::DebugInfo;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "debug_info_fuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

// Longest object formatted from its bytes: a hostile type may claim 4 GB.
constexpr std::uint32_t kMaxValueBytes = 4096;

std::size_t LineCount(std::string_view text) {
    return std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() != '\n' ? 1 : 0);
}

// "NAME: line N: WHAT", N from 1 to the text's lines.
void CheckError(const std::string& error, const std::string& name, std::string_view text) {
    const std::string prefix = name + ": line ";
    if (error.compare(0, prefix.size(), prefix) != 0) Fail("an error that names no line:", error);
    std::size_t at = prefix.size(), line = 0;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9' && line < 1000000000) {
        line = line * 10 + static_cast<std::size_t>(error[at++] - '0');
    }
    if (line == 0 || line > LineCount(text)) Fail("an error names a line the text does not have:", error);
    if (error.compare(at, 2, ": ") != 0 || error.size() <= at + 2) Fail("an error that says nothing:", error);
    // What it says can be read: printable, and short whatever the line held.
    const std::string what = error.substr(at + 2);
    if (what.size() > 200) Fail("an error longer than 200 bytes:", what.substr(0, 200));
    for (const char c : what) {
        if (c < 0x20 || c > 0x7E) Fail("an error with a byte that cannot be printed:", what);
    }
}

void CheckLookups(const DebugInfo& info, unsigned choice) {
    (void)info.HasSymbols();
    (void)info.HasLines();
    (void)info.Origin();

    std::vector<std::uint32_t> addresses = {0, 0xFFFF, 0xFFFFFFFF, choice * 0x101u};
    for (const zelkar::tool::Function& function : info.Functions()) {
        if (function.start) addresses.push_back(*function.start);
        if (function.end) addresses.push_back(*function.end);
        if (function.end) addresses.push_back(*function.end + 1);
        if (info.FindFunction(function.name) == nullptr) Fail("a function is not found by its name:", function.name);
    }
    for (const zelkar::tool::SourceLine& line : info.Lines()) addresses.push_back(line.address);
    if (addresses.size() > 512) addresses.resize(512);

    for (const std::uint32_t pc : addresses) {
        if (const zelkar::tool::Function* function = info.FunctionAt(pc)) {
            if (!function->start || !function->end || pc < *function->start || pc > *function->end) {
                Fail("FunctionAt gives a function that does not hold the address");
            }
        }
        if (const zelkar::tool::SourceLine* line = info.LineAt(pc)) {
            if (line < info.Lines().data() || line >= info.Lines().data() + info.Lines().size()) {
                Fail("LineAt gives no record of the table");
            }
        }
        (void)info.IsLineStart(pc);
    }

    std::size_t lookups = 0;
    for (const zelkar::tool::SourceLine& record : info.Lines()) {
        if (++lookups > 256) break;
        unsigned actual = 0;
        const std::optional<std::uint32_t> address = info.AddressOfLine(record.file, record.line, &actual);
        if (!address) Fail("a recorded line has no address:", record.file);
        if (actual < record.line) Fail("AddressOfLine gives a line above the one asked for");
        const auto& lines = info.Lines();
        if (std::none_of(lines.begin(), lines.end(), [&](const zelkar::tool::SourceLine& l) {
                return l.line == actual && l.address == *address;
            })) {
            Fail("AddressOfLine gives a line that is no record");
        }
    }

    lookups = 0;
    for (const zelkar::tool::Symbol& symbol : info.Symbols()) {
        if (++lookups > 128) break;
        if (symbol.type.ToString().empty()) Fail("a type spelt as nothing");
        (void)zelkar::tool::SpaceName(symbol.space);
        (void)info.FindVariable(symbol.name, nullptr);
        for (const zelkar::tool::Function& function : info.Functions()) (void)info.FindVariable(symbol.name, &function);
        const std::uint32_t size = std::min(symbol.type.size, kMaxValueBytes);
        std::vector<std::uint8_t> bytes(size);
        for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(choice + i * 37);
        if (zelkar::tool::FormatValue(symbol.type, bytes).empty()) Fail("a value formatted as nothing");
        if (size > 0) {
            bytes.pop_back();
            (void)zelkar::tool::FormatValue(symbol.type, bytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool map = choice & 1;
    std::string error;
    const std::optional<DebugInfo> info =
        map ? DebugInfo::ReadMapText(text, &error) : DebugInfo::ReadCdbText(text, &error);
    if (!info) {
        CheckError(error, map ? "map text" : "cdb text", text);
        return 0;
    }
    if (!error.empty()) Fail("a read that succeeded left an error:", error);
    CheckLookups(*info, choice);
    return 0;
}
