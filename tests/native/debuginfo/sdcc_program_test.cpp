// The debug info of the sdcc-built test programs against what sdcc itself
// says elsewhere: addresses in the linker's .map, the line comments of the
// sources, the sources' own declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"
#include "tests/common/sdcc_map.h"

namespace zelkar::tool {
namespace {

using testing::LineMark;
using testing::LineMarks;
using testing::LoadProgram;
using testing::ProgramFile;

class SdccProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(SdccProgram, ComesFromTheCdbBesideTheHexFile) {
    const DebugInfo info = LoadProgram(GetParam());
    // The origin is the bare file name, such as "globals.cdb", with no folder in front.
    EXPECT_EQ(info.Origin(), std::string(GetParam()) + ".cdb");
    EXPECT_TRUE(info.HasSymbols());
    EXPECT_TRUE(info.HasLines());
}

TEST_P(SdccProgram, FunctionsStartWhereTheMapPutsThem) {
    const DebugInfo info = LoadProgram(GetParam());
    const auto map = zelkar::testing::ReadSdccMap(ProgramFile(GetParam(), ".map"));
    // Asked before the loop, since an empty function list would let the loop pass without checking
    // anything.
    ASSERT_TRUE(info.FindFunction("main"));
    for (const Function& function : info.Functions()) {
        ASSERT_TRUE(function.start && function.end) << function.name;
        EXPECT_LE(*function.start, *function.end) << function.name;
        // The skip also passes over the FunctionAt checks below, so for a file static such as
        // add_one only the presence and order of start and end are tested.
        if (function.fileStatic) continue;  // not in the map
        // sdcc puts an underscore before C names, so main is looked up as "C:_main".
        const auto inMap = map.find("C:_" + function.name);
        ASSERT_NE(inMap, map.end()) << function.name;
        EXPECT_EQ(*function.start, inMap->second) << function.name;
        // Compares pointers: FunctionAt must return the very element of Functions(), and for both
        // ends, because the end address is inclusive.
        EXPECT_EQ(info.FunctionAt(*function.start), &function);
        EXPECT_EQ(info.FunctionAt(*function.end), &function);
    }
}

TEST_P(SdccProgram, GlobalsLieWhereTheMapPutsThem) {
    const DebugInfo info = LoadProgram(GetParam());
    const auto map = zelkar::testing::ReadSdccMap(ProgramFile(GetParam(), ".map"));
    size_t compared = 0;
    for (const Symbol& symbol : info.Symbols()) {
        // Leaves out file statics and locals, symbols without an address, and symbols recorded
        // under another module than the program's own.
        if (symbol.scope != Symbol::Scope::Global || !symbol.address || symbol.module != GetParam()) continue;
        std::string key;
        // The map has fewer prefixes than the reader has spaces, so several share one: buffer in
        // xdata becomes "D:_buffer", while idle_count in idata and counter in data both get
        // "DATA:_".
        switch (symbol.space) {
            case Space::Code: key = "C:_"; break;
            case Space::Xdata:
            case Space::Pdata: key = "D:_"; break;
            case Space::Data:
            case Space::Idata:
            case Space::Sfr: key = "DATA:_"; break;
            default: continue;  // sbits share their addresses with SFRs in the map
        }
        const auto inMap = map.find(key + symbol.name);
        ASSERT_NE(inMap, map.end()) << symbol.name;
        EXPECT_EQ(*symbol.address, inMap->second) << symbol.name;
        ++compared;
    }
    // Every symbol could be skipped by the filters above; this count keeps such a run from
    // passing.
    EXPECT_GT(compared, 10u);
}

// Each marked line has code inside the function its mark names, and that
// code maps back to the line.
TEST_P(SdccProgram, MarkedLinesMapToCodeInTheirFunction) {
    const DebugInfo info = LoadProgram(GetParam());
    const std::string file = std::string(GetParam()) + ".c";
    const std::vector<LineMark> marks = LineMarks(GetParam());
    ASSERT_FALSE(marks.empty());
    for (const LineMark& mark : marks) {
        // AddressOfLine may answer with a later line's code and reports here which line it used.
        // Equality with the mark's line therefore proves that the line has code of its own.
        unsigned actual = 0;
        const std::optional<uint32_t> address = info.AddressOfLine(file, mark.line, &actual);
        ASSERT_TRUE(address) << "line " << mark.line;
        EXPECT_EQ(actual, mark.line);
        const Function* function = info.FunctionAt(*address);
        ASSERT_TRUE(function) << "line " << mark.line;
        EXPECT_EQ(function->name, mark.function) << "line " << mark.line;
        EXPECT_TRUE(info.IsLineStart(*address));
        const SourceLine* back = info.LineAt(*address);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->line, mark.line);
        EXPECT_EQ(back->file, file);
        EXPECT_EQ(info.AddressOfLine("/some/other/folder/" + file, mark.line), address) << "matched by base name";
    }
}

// Inside a line's code (not at its start) the line is still the one shown.
TEST_P(SdccProgram, EveryAddressOfAFunctionBelongsToALineInIt) {
    const DebugInfo info = LoadProgram(GetParam());
    for (const Function& function : info.Functions()) {
        // The end address is part of the function, hence <= rather than <.
        for (uint32_t pc = *function.start; pc <= *function.end; ++pc) {
            const SourceLine* line = info.LineAt(pc);
            ASSERT_TRUE(line) << function.name << " at " << pc;
            // Goes from the address to its line and back to where that line starts. If a
            // function's first bytes were credited to the last line of the function before it, the
            // start found here would lie in that other function.
            const std::optional<uint32_t> lineStart = info.AddressOfLine(line->file, line->line);
            ASSERT_TRUE(lineStart);
            EXPECT_EQ(info.FunctionAt(*lineStart), &function) << function.name << " at " << pc;
        }
    }
}

TEST_P(SdccProgram, SourcesAreFoundWhereSdccReadThem) {
    const DebugInfo info = LoadProgram(GetParam());
    // The sources are compiled from the source tree into the build tree.
    const std::string file = std::string(GetParam()) + ".c";
    // equivalent() compares the files on disk and not the spelling of their paths, so a relative
    // and an absolute path to one source match.
    EXPECT_TRUE(std::filesystem::equivalent(info.SourceFilePath(file), testing::SourceFile(GetParam())));
    EXPECT_TRUE(
        std::filesystem::equivalent(info.SourceFilePath("any/folder/" + file), testing::SourceFile(GetParam())));
    // An unknown source still gets a path, the one ProgramFile forms for that name, and not an
    // empty result.
    EXPECT_EQ(info.SourceFilePath("nowhere.c"), ProgramFile("nowhere", ".c"));
}

// A program added here needs at least one LINE-MARK and more than ten globals that can be compared
// with the map, or the tests above fail.
INSTANTIATE_TEST_SUITE_P(Programs, SdccProgram, ::testing::Values("globals", "spaces"));

// One expected variable. The space is where the variable itself lies; the space a pointer points
// into is part of the type text. So cursor has type "__xdata unsigned char *" but space Data.
struct Declared {
    const char* program;
    const char* name;
    const char* type;
    Space space;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, so it must
// stay in the namespace of Declared. Without it a failure would show the struct's raw bytes.
void PrintTo(const Declared& c, std::ostream* out) { *out << c.program << ": " << c.name; }

class DeclaredGlobal : public ::testing::TestWithParam<Declared> {};

TEST_P(DeclaredGlobal, HasTheTypeAndSpaceOfItsDeclaration) {
    const DebugInfo info = LoadProgram(GetParam().program);
    // With nullptr for the function, locals are not considered.
    const Symbol* symbol = info.FindVariable(GetParam().name, nullptr);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->type.ToString(), GetParam().type);
    EXPECT_EQ(symbol->space, GetParam().space);
}

// The type texts carry no const: name is declared const char * and reads "unsigned char *". A
// pointer declared without a space, like to_code, has no prefix, while code_ptr has one. P1 and TI
// come from the 8051.h header, not from the program's own source.
INSTANTIATE_TEST_SUITE_P(
    Programs, DeclaredGlobal,
    ::testing::Values(
        Declared{"globals", "counter", "unsigned char", Space::Data}, Declared{"globals", "total", "int", Space::Data},
        Declared{"globals", "big", "long", Space::Data}, Declared{"globals", "pattern", "unsigned int", Space::Data},
        Declared{"globals", "huge", "unsigned long", Space::Data},
        Declared{"globals", "buffer", "unsigned char [8]", Space::Xdata},
        Declared{"globals", "idle_count", "unsigned char", Space::Idata},
        Declared{"globals", "name", "unsigned char *", Space::Data},  // plain char reads as unsigned
        Declared{"globals", "cursor", "__xdata unsigned char *", Space::Data},
        Declared{"globals", "sum_to", "int (function)", Space::Code},
        Declared{"globals", "P1", "unsigned char", Space::Sfr}, Declared{"globals", "TI", "__bit", Space::Bit},
        Declared{"spaces", "origin", "struct point", Space::Data},
        Declared{"spaces", "far_point", "struct point", Space::Xdata},
        Declared{"spaces", "table", "unsigned char [4]", Space::Code},
        Declared{"spaces", "paged", "unsigned char", Space::Pdata}, Declared{"spaces", "flag", "__bit", Space::Bit},
        Declared{"spaces", "ratio", "float", Space::Data}, Declared{"spaces", "small", "signed char", Space::Data},
        Declared{"spaces", "matrix", "unsigned char [2][3]", Space::Data},
        Declared{"spaces", "to_code", "unsigned char *", Space::Data},
        Declared{"spaces", "code_ptr", "__code unsigned char *", Space::Data},
        Declared{"spaces", "pdata_ptr", "__pdata unsigned char *", Space::Data},
        Declared{"spaces", "idata_ptr", "__idata unsigned char *", Space::Data},
        Declared{"spaces", "data_ptr", "__data unsigned char *", Space::Data}));

TEST(SdccLocals, AreFoundOnlyFromTheirOwnFunction) {
    const DebugInfo info = LoadProgram("globals");
    const Function* addOne = info.FindFunction("add_one");
    const Function* main = info.FindFunction("main");
    ASSERT_TRUE(addOne && main);
    EXPECT_TRUE(addOne->fileStatic);

    const Symbol* calls = info.FindVariable("calls", addOne);
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls->scope, Symbol::Scope::Local);
    EXPECT_EQ(calls->function, "add_one");
    EXPECT_EQ(calls->space, Space::Data);
    EXPECT_TRUE(calls->address);  // a static local has a fixed place
    EXPECT_FALSE(info.FindVariable("calls", main));
    EXPECT_FALSE(info.FindVariable("calls", nullptr));

    // sum_to has a local i as well, so the function name checked below shows that main's own was
    // found.
    const Symbol* i = info.FindVariable("i", main);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->function, "main");
    EXPECT_EQ(i->space, Space::Register);
    EXPECT_FALSE(i->address);
    EXPECT_FALSE(i->registers.empty());

    // The string behind `name` is the compiler's, not found as a variable.
    EXPECT_FALSE(info.FindVariable("__str_0", main));
    // A global looked up from inside a function is the same Symbol object as one looked up without
    // a function.
    EXPECT_EQ(info.FindVariable("counter", main), info.FindVariable("counter", nullptr));
}

TEST(SdccLocals, OfAReentrantFunctionLiveOnTheStackOrInRegisters) {
    const DebugInfo info = LoadProgram("spaces");
    const Function* scaled = info.FindFunction("scaled");
    ASSERT_TRUE(scaled);
    const Symbol* a = info.FindVariable("a", scaled);
    const Symbol* b = info.FindVariable("b", scaled);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->space, Space::Register);  // the first argument comes in DPL/DPH
    EXPECT_EQ(b->space, Space::Stack);
    EXPECT_FALSE(b->address);
    EXPECT_LT(b->stackOffset, 0);  // pushed by the caller, below the frame
}

// sdcc gives a line record to a global's initializer, run before main.
TEST(SdccLines, OfInitializersAreOutsideEveryFunction) {
    const DebugInfo info = LoadProgram("globals");
    const std::string source = testing::ReadText(testing::SourceFile("globals"));
    const unsigned totalLine =
        unsigned(std::count(source.begin(), source.begin() + source.find("int total = -5;"), '\n')) + 1;
    unsigned actual = 0;
    const std::optional<uint32_t> address = info.AddressOfLine("globals.c", totalLine, &actual);
    ASSERT_TRUE(address);
    EXPECT_EQ(actual, totalLine);
    EXPECT_TRUE(info.IsLineStart(*address));
    EXPECT_FALSE(info.FunctionAt(*address));
    // A stop there shows the initializer's line.
    ASSERT_TRUE(info.LineAt(*address));
    EXPECT_EQ(info.LineAt(*address)->line, totalLine);
}

TEST(SdccLines, WithoutCodeLeadToTheNextLineThatHasSome) {
    const DebugInfo info = LoadProgram("globals");
    // The comment line above the first loop of main.
    const std::vector<LineMark> marks = LineMarks("globals");
    // Two marks in main have no tag, the loop's and that of the sum after it. The first one found
    // is the loop, as long as marks come in source order.
    const auto loop = std::find_if(marks.begin(), marks.end(),
                                   [](const LineMark& m) { return m.function == "main" && m.tag.empty(); });
    ASSERT_NE(loop, marks.end());
    unsigned actual = 0;
    // The line before the loop must remain a comment in globals.c; a statement there would have
    // its own address.
    EXPECT_EQ(info.AddressOfLine("globals.c", loop->line - 1, &actual), info.AddressOfLine("globals.c", loop->line));
    EXPECT_EQ(actual, loop->line);
    // Past the last line with code there is no next line to lead to, and a file the program
    // doesn't have gives no address either.
    EXPECT_FALSE(info.AddressOfLine("globals.c", 100000));
    EXPECT_FALSE(info.AddressOfLine("other.c", 1));
}

TEST(SdccLines, AtAFunctionsStartAreItsFirstStatement) {
    const DebugInfo info = LoadProgram("globals");
    // sdcc records main's opening line and its first statement at one
    // address; the statement is what runs there.
    const Function* main = info.FindFunction("main");
    ASSERT_TRUE(main);
    const SourceLine* line = info.LineAt(*main->start);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, testing::MarkTagged("globals", "first").line);

    // A function on one line has its only line record at its end: the code
    // before it (the prologue) belongs to that line too.
    const Function* twice = info.FindFunction("twice");
    ASSERT_TRUE(twice);
    const std::vector<LineMark> marks = LineMarks("globals");
    const auto twiceMark =
        std::find_if(marks.begin(), marks.end(), [](const LineMark& m) { return m.function == "twice"; });
    ASSERT_NE(twiceMark, marks.end());
    const std::optional<uint32_t> twiceLine = info.AddressOfLine("globals.c", twiceMark->line);
    ASSERT_TRUE(twiceLine);
    EXPECT_GT(*twiceLine, *twice->start);
    ASSERT_TRUE(info.LineAt(*twice->start));
    EXPECT_EQ(info.LineAt(*twice->start)->line, twiceMark->line);
    // LineAt covers the prologue, but IsLineStart goes by the recorded address, which lies further
    // on.
    EXPECT_FALSE(info.IsLineStart(*twice->start));
}

TEST(SdccLines, StopAtFunctionsEnd) {
    const DebugInfo info = LoadProgram("globals");
    const Function* main = info.FindFunction("main");
    ASSERT_TRUE(main);
    // The end is inclusive, so one past it is the first address outside. This holds only while
    // main stays the last function in globals.c.
    EXPECT_FALSE(info.FunctionAt(*main->end + 1)) << "main is the last function: its strings follow";
    // The last line's reach is cut off at the function's end; otherwise it would run on over the
    // strings.
    EXPECT_FALSE(info.LineAt(*main->end + 1));
    EXPECT_FALSE(info.LineAt(0));  // the reset vector jumps to sdcc's startup
}

}  // namespace
}  // namespace zelkar::tool
