// The test programs run in the 8051 core up to their "stop" line (found
// through the line table); each variable is then read from the memory its
// symbol names and formatted by its type. This checks addresses, spaces,
// sizes, byte order and the generic pointer tags against the code sdcc
// generated, not against what we believe it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"
#include "sim8051/core8051.h"
#include "sim8051/intel_hex.h"

namespace zelkar::tool {
namespace {

using sim8051::Core8051;

// Runs the built programs in the simulated core up to their marked line and checks how their
// variables print. RunToStop loads symbols and code and returns both in a StoppedProgram; Find
// picks a symbol, ReadObject collects its bytes from the memory of its space, and Print formats
// them by type. Symbols from Find refer into the program's info, so the StoppedProgram has to
// outlive them. ProgramValue compares with fixed texts, while the pointer tests build theirs from
// the target's address.
struct StoppedProgram {
    DebugInfo info;
    std::unique_ptr<Core8051> core;
};

StoppedProgram RunToStop(const std::string& program) {
    StoppedProgram stopped{testing::LoadProgram(program), std::make_unique<Core8051>()};
    const sim8051::HexLoadResult loaded =
        sim8051::LoadIntelHexFile(testing::ProgramFile(program, ".ihx"), stopped.core->Code());
    EXPECT_TRUE(loaded.ok) << loaded.error;
    // The line number comes from the source text and the address from the debug information, so
    // the source has to be the one the program was built from.
    const std::optional<uint32_t> stop =
        stopped.info.AddressOfLine(program + ".c", testing::MarkTagged(program, "stop").line);
    EXPECT_TRUE(stop);
    sim8051::BreakpointSet breakpoints;
    // With no address found, the failure is already recorded and 0 merely avoids reading an empty
    // optional.
    breakpoints.Add(uint16_t(stop.value_or(0)));
    // This call is what runs the program. The limit ends a run that does not reach the breakpoint,
    // which then shows as a different stop reason.
    EXPECT_EQ(stopped.core->Run(1000000, &breakpoints).reason, sim8051::StopReason::kBreakpoint);
    return stopped;
}

// Returns the bytes in address order, as many as the type's size, and leaves byte order to
// FormatValue. On failure it returns what it has so far, and the test is already marked as failed.
std::vector<uint8_t> ReadObject(const Core8051& core, const Symbol& symbol) {
    std::vector<uint8_t> bytes;
    if (!symbol.address) {
        ADD_FAILURE() << symbol.name << " has no address";
        return bytes;
    }
    for (uint32_t i = 0; i < symbol.type.size; ++i) {
        const uint32_t at = *symbol.address + i;
        switch (symbol.space) {
            case Space::Data:
            // Both spaces read the same internal RAM array. The mask keeps the index within its
            // 256 bytes: an object running past 0xFF would go on at 0x00.
            case Space::Idata: bytes.push_back(core.Iram()[at & 0xFF]); break;
            // SFRs share the addresses from 0x80 up with the upper half of internal RAM, so they
            // need a direct read; indexing Iram would give the RAM byte.
            case Space::Sfr: bytes.push_back(core.ReadDirect(uint8_t(at))); break;
            case Space::Xdata:
            case Space::Pdata: bytes.push_back(core.Xdata()[at & 0xFFFF]); break;
            case Space::Code: bytes.push_back(core.ReadCode(uint16_t(at))); break;
            // Spaces without byte-addressed memory, such as Register and Bit, end here. The return
            // leaves the whole function, so the failure is reported once and not for every byte.
            default: ADD_FAILURE() << symbol.name << " is in " << SpaceName(symbol.space); return bytes;
        }
    }
    return bytes;
}

const Symbol& Find(const DebugInfo& info, const std::string& name, const char* function = nullptr) {
    // Static, so that the reference returned for an unknown name stays valid after the call.
    static const Symbol missing;
    const Symbol* symbol = info.FindVariable(name, function ? info.FindFunction(function) : nullptr);
    // The compiler's strings are no names for users, but they are read the same.
    for (const Symbol& made : info.Symbols()) {
        // A result of FindVariable wins, and otherwise the first compiler-made symbol of that
        // name. This search ignores the function, so equal names in two functions would give the
        // first one.
        if (!symbol && made.compilerMade && made.name == name) symbol = &made;
    }
    EXPECT_TRUE(symbol) << name;
    return symbol ? *symbol : missing;
}

std::string Print(const StoppedProgram& stopped, const Symbol& symbol) {
    return FormatValue(symbol.type, ReadObject(*stopped.core, symbol));
}

struct Value {
    const char* program;
    const char* name;
    const char* function;  // for a static local
    const char* text;
};

void PrintTo(const Value& c, std::ostream* out) { *out << c.program << ": " << c.name; }

class ProgramValue : public ::testing::TestWithParam<Value> {};

TEST_P(ProgramValue, IsWhatTheProgramComputed) {
    const StoppedProgram stopped = RunToStop(GetParam().program);
    EXPECT_EQ(Print(stopped, Find(stopped.info, GetParam().name, GetParam().function)), GetParam().text);
}

// Byte values are followed by their character when it is printable: 40 prints as "40 '('", while
// 30 and 165 stand alone. Structs print as plain hex bytes: origin has 2 for x, 1 for y and 4 for
// z, 7 in all without padding, and 70000 is 0x00011170, stored as 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramValue,
    ::testing::Values(Value{"globals", "counter", nullptr, "65 'A'"},
                      Value{"globals", "total", nullptr, "7"},  // -5 + sum_to(4) + twice(1)
                      Value{"globals", "big", nullptr, "100000"}, Value{"globals", "pattern", nullptr, "48879"},
                      Value{"globals", "huge", nullptr, "3000000000"},
                      Value{"globals", "buffer", nullptr, "{1, 2, 3, 4, 5, 6, 7, 8}"},
                      Value{"globals", "idle_count", nullptr, "7"}, Value{"globals", "calls", "add_one", "8"},
                      Value{"globals", "__str_0", "main", "\"zelkar\""},
                      Value{"globals", "P1", nullptr, "255"},  // the stop line has not run yet: reset value
                      // x = -2, y = 9, z = 70000, low bytes first
                      Value{"spaces", "origin", nullptr, "{0xFE, 0xFF, 0x09, 0x70, 0x11, 0x01, 0x00}"},
                      Value{"spaces", "far_point", nullptr, "{0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}"},
                      Value{"spaces", "table", nullptr, "{10, 20, 30, 40 '('}"},
                      Value{"spaces", "paged", nullptr, "90 'Z'"}, Value{"spaces", "external", nullptr, "165"},
                      Value{"spaces", "indirect", nullptr, "60 '<'"}, Value{"spaces", "direct", nullptr, "195"},
                      Value{"spaces", "ratio", nullptr, "1.5"}, Value{"spaces", "small", nullptr, "-3"},
                      Value{"spaces", "matrix", nullptr, "{{1, 2, 3}, {4, 5, 6}}"}));

std::string Hex(uint32_t value, int digits) {
    char text[16];
    // The * takes the width from digits and pads with zeros: 0x21 with 4 digits gives "0x0021".
    // The width is a minimum, so a larger value is not cut; even 8 digits with the prefix fit the
    // buffer.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// digits follows the width of the address: 4 for code and xdata, 2 for the spaces with one-byte
// addresses. space is what the pointer itself can tell, which may differ from where the target was
// declared.
struct Pointer {
    const char* program;
    const char* pointer;
    const char* target;
    int digits;         // of the address shown
    const char* space;  // shown after it
};

void PrintTo(const Pointer& c, std::ostream* out) { *out << c.program << ": " << c.pointer; }

class ProgramPointer : public ::testing::TestWithParam<Pointer> {};

// The pointers the programs set are shown with their target's address and
// space: generic ones through the tag byte sdcc's code stored.
TEST_P(ProgramPointer, ShowsItsTargetsAddressAndSpace) {
    const Pointer c = GetParam();
    const StoppedProgram stopped = RunToStop(c.program);
    // Looked up from main, which also sees the globals.
    const Symbol& target = Find(stopped.info, c.target, "main");
    ASSERT_TRUE(target.address);
    // Below 0x80 data and idata name the same byte. From 0x80 up a direct address means an SFR and
    // an indirect one RAM, so showing an idata target as data would no longer name the same place.
    if (c.digits == 2) {
        ASSERT_LT(*target.address, 0x80u) << "the expected texts assume the low 128 bytes of data and idata";
    }
    EXPECT_EQ(Print(stopped, Find(stopped.info, c.pointer)), Hex(*target.address, c.digits) + " (" + c.space + ")");
}

// to_idata and idata_ptr share a target but expect different spaces: the generic pointer has only
// its tag to go by, while the type of idata_ptr names idata itself.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramPointer,
                         ::testing::Values(Pointer{"globals", "name", "__str_0", 4, "code"},
                                           Pointer{"spaces", "to_code", "table", 4, "code"},
                                           Pointer{"spaces", "to_xdata", "external", 4, "xdata"},
                                           Pointer{"spaces", "to_pdata", "paged", 2, "pdata"},
                                           Pointer{"spaces", "to_idata", "indirect", 2, "data"},  // one tag for both
                                           Pointer{"spaces", "to_data", "direct", 2, "data"},
                                           Pointer{"spaces", "code_ptr", "table", 4, "code"},
                                           Pointer{"spaces", "xdata_ptr", "external", 4, "xdata"},
                                           Pointer{"spaces", "pdata_ptr", "paged", 2, "pdata"},
                                           Pointer{"spaces", "idata_ptr", "indirect", 2, "idata"},
                                           Pointer{"spaces", "data_ptr", "direct", 2, "data"}));

TEST(ProgramPointer, IntoAnArrayShowsTheElementsAddress) {
    const StoppedProgram stopped = RunToStop("globals");
    const Symbol& buffer = Find(stopped.info, "buffer");
    ASSERT_TRUE(buffer.address);
    // cursor points two bytes past the start of buffer, so the text must show the pointer's stored
    // value and not the address of the symbol it falls into.
    EXPECT_EQ(Print(stopped, Find(stopped.info, "cursor")), Hex(*buffer.address + 2, 4) + " (xdata)");
}

}  // namespace
}  // namespace zelkar::tool
