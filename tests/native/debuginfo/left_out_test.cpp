// What sdcc 4.2 leaves out of the .cdb of a program with leaf functions and
// relocatable bits, found in the listings it writes beside it: the .rst
// (with the linker's addresses), else the .asm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"

namespace zelkar::tool {
namespace {

using testing::LoadProgram;
using testing::ProgramFile;
using testing::ReadText;
using testing::ScratchFolder;

const Symbol* Local(const DebugInfo& info, const char* function, const char* name) {
    return info.FindVariable(name, info.FindFunction(function));
}

TEST(LeftOutOfTheCdb, LocalsComeFromTheAllocationsInTheListing) {
    const DebugInfo info = LoadProgram("left_out");
    struct Case {
        const char* function;
        const char* name;
        Space space;
        const char* registers;  // as "r6 r7"
        bool placed;            // has registers or an address
        unsigned size;
    } const cases[] = {
        {"leaf3", "a", Space::Register, "r7", true, 1}, {"leaf3", "b", Space::Data, "", true, 1},
        {"leaf3", "c", Space::Data, "", true, 1},       {"leaf3", "r", Space::Register, "", false, 0},
        {"bump", "v", Space::Register, "", false, 1},
    };
    for (const Case& c : cases) {
        const Symbol* symbol = Local(info, c.function, c.name);
        ASSERT_NE(symbol, nullptr) << c.function << "'s " << c.name;
        EXPECT_EQ(symbol->scope, Symbol::Scope::Local) << c.name;
        EXPECT_EQ(symbol->space, c.space) << c.function << "'s " << c.name;
        std::string registers;
        for (const std::string& r : symbol->registers) registers += (registers.empty() ? "" : " ") + r;
        EXPECT_EQ(registers, c.registers) << c.function << "'s " << c.name;
        // sdcc wrote no type either; a parameter's comes from the function's
        // header in the listing.
        const bool parameter = c.name != std::string("r");
        EXPECT_EQ(symbol->type.base, parameter ? CType::Base::Char : CType::Base::Unknown) << c.name;
        EXPECT_EQ(symbol->parameter, parameter) << c.name;
        EXPECT_EQ(symbol->type.size, c.size) << c.function << "'s " << c.name;
        EXPECT_EQ(symbol->whyNoLocation.empty(), c.placed) << c.function << "'s " << c.name;
        EXPECT_EQ(symbol->address.has_value(), c.space != Space::Register) << c.name;
    }
    // The two data parameters lie one after the other in the overlay area.
    EXPECT_EQ(*Local(info, "leaf3", "c")->address, *Local(info, "leaf3", "b")->address + 1);
    // A local the .cdb does record keeps its type.
    const Symbol* n = Local(info, "level2", "n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type.ToString(), "int");
}

// The bits' addresses as the code's setb and mov operands give them.
TEST(LeftOutOfTheCdb, RelocatableBitsGetTheLinkersAddresses) {
    const DebugInfo info = LoadProgram("left_out");
    struct Case {
        const char* name;
        uint32_t address;
    } const cases[] = {{"ready", 0x00}, {"spare", 0x01}, {"quiet", 0x02}};
    for (const Case& c : cases) {
        const Symbol* bit = info.FindVariable(c.name, info.FindFunction("main"));
        ASSERT_NE(bit, nullptr) << c.name;
        EXPECT_EQ(bit->space, Space::Bit) << c.name;
        EXPECT_EQ(bit->address, c.address) << c.name;
        EXPECT_EQ(bit->whyNoLocation, "") << c.name;
    }
}

// Without the .rst the .asm still gives the allocations, and the .cdb's
// linker records the data parameters' addresses; what only the .rst gives
// (the bits) is missing with the reason.
TEST(LeftOutOfTheCdb, WithoutTheRstTheAsmGivesTheAllocations) {
    const DebugInfo full = LoadProgram("left_out");
    ScratchFolder folder;
    for (const char* extension : {".ihx", ".cdb", ".asm"}) {
        std::filesystem::copy_file(ProgramFile("left_out", extension),
                                   folder.File(std::string("left_out") + extension));
    }
    std::string error;
    const std::optional<DebugInfo> info = DebugInfo::LoadBeside(folder.File("left_out.ihx"), &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(Local(*info, "leaf3", "a")->registers, std::vector<std::string>{"r7"});
    EXPECT_EQ(Local(*info, "leaf3", "b")->address, Local(full, "leaf3", "b")->address);
    EXPECT_EQ(Local(*info, "leaf3", "b")->type.size, 1u);
    EXPECT_FALSE(Local(*info, "bump", "v")->whyNoLocation.empty());
    const Symbol* ready = info->FindVariable("ready", nullptr);
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->address);
    EXPECT_NE(ready->whyNoLocation.find("left_out.rst"), std::string::npos) << ready->whyNoLocation;
}

// sdcc's string literals (__str_0, __str_1) are no variables of the program.
TEST(LeftOutOfTheCdb, TheCompilersStringsAreNoSymbols) {
    const DebugInfo info = LoadProgram("left_out");
    ASSERT_NE(ReadText(ProgramFile("left_out", ".cdb")).find("$__str_1$"), std::string::npos);
    for (const Symbol& symbol : info.Symbols()) {
        EXPECT_EQ(symbol.compilerMade, symbol.name.rfind("__str_", 0) == 0) << symbol.name;
    }
    EXPECT_EQ(info.FindVariable("__str_0", nullptr), nullptr);
    EXPECT_EQ(info.FindVariable("__str_1", info.FindFunction("main")), nullptr);
    EXPECT_NE(info.FindVariable("greeting", nullptr), nullptr);
}

// Each program's .cdb and .map fit its own HEX file and none of the
// others': another program's functions start or end where this one has
// other code. Handlers' vectors and __naked functions, which end without
// sdcc's return, fit too.
TEST(DebugInformationOfAProgram, BelongsToItsHexFileOnly) {
    const char* const programs[] = {"globals", "spaces", "left_out", "rare_opcodes", "nested_interrupts"};
    for (const char* symbols : programs) {
        const DebugInfo info = LoadProgram(symbols);
        std::string error;
        const std::optional<DebugInfo> map = DebugInfo::ReadMap(ProgramFile(symbols, ".map"), &error);
        ASSERT_TRUE(map) << error;
        for (const char* hex : programs) {
            const std::string mismatch = info.MismatchWith(ProgramFile(hex, ".ihx"));
            if (std::string(symbols) == hex) {
                EXPECT_EQ(mismatch, "") << symbols;
                EXPECT_EQ(map->MismatchWith(ProgramFile(hex, ".ihx")), "") << symbols << ".map";
            } else {
                EXPECT_EQ(mismatch.rfind(std::string(symbols) + ".cdb does not belong to " + hex + ".ihx: ", 0), 0u)
                    << mismatch;
            }
        }
    }
    // A HEX file that cannot be read is said where it is loaded, not here.
    EXPECT_EQ(LoadProgram("globals").MismatchWith(ProgramFile("globals", ".nothing")), "");
}

}  // namespace
}  // namespace zelkar::tool
