// Which file LoadBeside reads, and what a program's .map alone gives when
// its .cdb is missing: the same addresses and spaces, no types, no lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"

namespace zelkar::tool {
namespace {

using testing::LoadProgram;
using testing::ProgramFile;
using testing::ScratchFolder;

// Loads programs from folders that hold only some of their files, and compares the result with the
// full load or with an expected error. The files are copied to a scratch folder because LoadBeside
// chooses its source by what lies next to the path it is given. MapOnly repeats the comparison for
// each listed program, with LoadProgram supplying the .cdb side. The other tests cover static
// functions, object sizes, a folder without debug files, a broken .cdb and malformed maps.
class MapOnly : public ::testing::TestWithParam<const char*> {
protected:
    // The program's .ihx and .map in a folder of their own.
    DebugInfo LoadWithoutCdb() {
        // Has to be a std::string: GetParam() is a const char*, and two of those cannot be joined
        // with + below.
        const std::string name = GetParam();
        for (const char* extension : {".ihx", ".map"}) {
            // This overload of copy_file throws when the source is missing, so an unbuilt program
            // fails the test here and not later as a puzzling load result.
            std::filesystem::copy_file(ProgramFile(name, extension), folder_.File(name + extension));
        }
        std::string error;
        std::optional<DebugInfo> info = DebugInfo::LoadBeside(folder_.File(name + ".ihx"), &error);
        EXPECT_TRUE(info) << error;
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // above, and an empty DebugInfo keeps the caller from dereferencing an empty optional.
        return info ? std::move(*info) : DebugInfo();
    }

    // GoogleTest builds a new fixture for each test, so each test and parameter starts with an
    // empty folder, which is removed afterwards.
    ScratchFolder folder_;
};

TEST_P(MapOnly, GivesTheGlobalsAtTheCdbsAddressesWithoutTypes) {
    const DebugInfo fromMap = LoadWithoutCdb();
    const DebugInfo fromCdb = LoadProgram(GetParam());
    EXPECT_EQ(fromMap.Origin(), std::string(GetParam()) + ".map (symbols only)");
    EXPECT_TRUE(fromMap.HasSymbols());
    EXPECT_FALSE(fromMap.HasLines());
    size_t compared = 0;
    // The loop goes over the .cdb's symbols, so it finds names that the map lacks; extra names in
    // the map go unnoticed.
    for (const Symbol& symbol : fromCdb.Symbols()) {
        // The map cannot tell SFRs, sbits and __at variables apart, and it
        // has no file statics or locals.
        if (symbol.scope != Symbol::Scope::Global || !symbol.address || symbol.space == Space::Sfr ||
            symbol.space == Space::Bit) {
            continue;
        }
        const Symbol* inMap = fromMap.FindVariable(symbol.name, nullptr);
        ASSERT_TRUE(inMap) << symbol.name;
        EXPECT_EQ(inMap->address, symbol.address) << symbol.name;
        EXPECT_EQ(inMap->space, symbol.space) << symbol.name;
        EXPECT_EQ(inMap->module, GetParam()) << symbol.name;
        // The map gives no type: a function, or the bytes up to the next name.
        EXPECT_EQ(inMap->type.base, CType::Base::Unknown) << symbol.name;
        // front() is the outermost declarator, so a pointer to a function counts as an object
        // here, not as a function. The empty() test has to come first, since front() on an empty
        // vector is undefined.
        if (!symbol.type.declarators.empty() && symbol.type.declarators.front().kind == CType::Declarator::Function) {
            EXPECT_EQ(TypeName(inMap->type), "? (function)") << symbol.name;
        } else {
            EXPECT_EQ(TypeName(inMap->type), "type unknown") << symbol.name;
            // Only a lower bound, since the distance to the next name can exceed the object's
            // size. The bound stops at 64: an 8-byte object needs at least 8, a 100-byte one only
            // 64.
            EXPECT_GE(inMap->type.size, std::min(symbol.type.size, 64u)) << symbol.name;
        }
        ++compared;
    }
    // Keeps the test from passing with nearly everything skipped by the continue above: at least
    // nine symbols must have been compared.
    EXPECT_GT(compared, 8u);
    EXPECT_FALSE(fromMap.FindVariable("P1", nullptr));
}

TEST_P(MapOnly, GivesTheGlobalFunctionsAndTheCodeTheyCover) {
    const DebugInfo fromMap = LoadWithoutCdb();
    const DebugInfo fromCdb = LoadProgram(GetParam());
    for (const Function& function : fromCdb.Functions()) {
        if (function.fileStatic) continue;
        const Function* inMap = fromMap.FindFunction(function.name);
        ASSERT_TRUE(inMap) << function.name;
        EXPECT_EQ(inMap->start, function.start) << function.name;
        // end is the function's last address, not one past it, so looking it up must still give
        // this function. The comparison is by pointer: both lookups must return the same entry of
        // fromMap.
        EXPECT_EQ(fromMap.FunctionAt(*function.end), inMap) << function.name;
        EXPECT_FALSE(fromMap.LineAt(*function.start));
    }
}

// Each value serves as file stem, as the module name expected from the map and as the start of the
// expected origin.
INSTANTIATE_TEST_SUITE_P(Programs, MapOnly, ::testing::Values("globals", "spaces"));

// A static function has no "_name" in the map; sdcc's debug name for it
// ("Fleft_out$level2$0$0") finds it. An object's bytes reach to the next
// name: ticks' two, the struct's three.
TEST(MapOnlyProgram, FindsStaticFunctionsAndSizesObjectsByTheNextName) {
    ScratchFolder folder;
    for (const char* extension : {".ihx", ".map"}) {
        std::filesystem::copy_file(ProgramFile("left_out", extension),
                                   folder.File(std::string("left_out") + extension));
    }
    std::string error;
    const std::optional<DebugInfo> fromMap = DebugInfo::LoadBeside(folder.File("left_out.ihx"), &error);
    ASSERT_TRUE(fromMap) << error;
    const DebugInfo fromCdb = LoadProgram("left_out");
    for (const char* name : {"leaf3", "bump", "level2"}) {
        const Function* inCdb = fromCdb.FindFunction(name);
        const Function* inMap = fromMap->FindFunction(name);
        ASSERT_NE(inMap, nullptr) << name;
        EXPECT_TRUE(inMap->fileStatic) << name;
        EXPECT_EQ(inMap->module, "left_out") << name;
        EXPECT_EQ(inMap->start, inCdb->start) << name;
        EXPECT_EQ(fromMap->FunctionAt(*inCdb->end), inMap) << name;
    }
    // Sizes are compared exactly here, unlike the lower bound in MapOnly. That holds only while
    // the next name in the map follows directly after each object, so reordering the program's
    // variables can change them.
    struct Sized {
        const char* name;
        unsigned size;
    } const objects[] = {{"ticks", 2}, {"origin", 3}, {"greeting", 3}};
    for (const Sized& object : objects) {
        const Symbol* symbol = fromMap->FindVariable(object.name, nullptr);
        ASSERT_NE(symbol, nullptr) << object.name;
        EXPECT_EQ(symbol->type.size, object.size) << object.name;
        EXPECT_EQ(TypeName(symbol->type), "type unknown") << object.name;
    }
}

TEST(LoadBeside, WithoutDebugFilesGivesNoSymbols) {
    ScratchFolder folder;
    std::filesystem::copy_file(ProgramFile("globals", ".ihx"), folder.File("globals.ihx"));
    std::string error;
    const std::optional<DebugInfo> info = DebugInfo::LoadBeside(folder.File("globals.ihx"), &error);
    // Finding no debug files is a success with empty contents, not an error. The lookups below
    // must then answer with nothing, without HasSymbols being asked first.
    ASSERT_TRUE(info) << error;
    EXPECT_FALSE(info->HasSymbols());
    EXPECT_FALSE(info->HasLines());
    EXPECT_EQ(info->Origin(), "no debug information");
    EXPECT_FALSE(info->FindFunction("main"));
    EXPECT_FALSE(info->FunctionAt(0));
    EXPECT_FALSE(info->LineAt(0));
    EXPECT_FALSE(info->AddressOfLine("globals.c", 1));
    EXPECT_FALSE(info->FindVariable("counter", nullptr));
}

TEST(LoadBeside, ReadsTheCdbFirstAndReportsItBroken) {
    ScratchFolder folder;
    // A good map lies beside the broken .cdb on purpose: if the reader fell back to it, the load
    // would succeed and hide the error.
    std::filesystem::copy_file(ProgramFile("globals", ".map"), folder.File("prog.map"));
    // The first two records are well formed, so the error has to come from the third, where "zz"
    // stands in place of the address.
    folder.Write("prog.cdb", "M:prog\nS:G$x$0_0$0({1}SC:U),E,0,0\nL:G$x$0_0$0:zz\n");
    std::string error;
    EXPECT_FALSE(DebugInfo::LoadBeside(folder.File("prog.hex"), &error));  // any extension: same stem
    EXPECT_EQ(error, folder.File("prog.cdb") + ": line 3: linker record without a hex address");
}

struct BrokenMap {
    const char* text;
    const char* error;  // after "FILE: "
};

// Prints the expected error because the map text may be empty or run over several lines.
void PrintTo(const BrokenMap& c, std::ostream* out) { *out << c.error; }

class BrokenMapFile : public ::testing::TestWithParam<BrokenMap> {};

// Reads the same text from a file and from memory. The message must be the same after the prefix,
// which is the path in one case and "map text" in the other, so the second check also shows that
// error was overwritten.
TEST_P(BrokenMapFile, IsAnErrorNamingFileAndLine) {
    ScratchFolder folder;
    folder.Write("prog.map", GetParam().text);
    std::string error;
    EXPECT_FALSE(DebugInfo::LoadBeside(folder.File("prog.ihx"), &error));
    EXPECT_EQ(error, folder.File("prog.map") + ": " + GetParam().error);
    EXPECT_FALSE(DebugInfo::ReadMapText(GetParam().text, &error));
    EXPECT_EQ(error, std::string("map text: ") + GetParam().error) << "read from text";
}

INSTANTIATE_TEST_SUITE_P(
    Map, BrokenMapFile,
    ::testing::Values(BrokenMap{"", "line 1: not a linker map (no area found)"},
                      BrokenMap{"C:   0000007F  _main  blink\n", "line 1: not a linker map (no area found)"},
                      BrokenMap{"CSEG      0000007D    0000005C =          92. bytes (REL,CON,CODE)\n"
                                "\n"
                                "C:   000000ZZ  _main  blink\n",
                                "line 3: bad symbol address"},
                      BrokenMap{"CSEG      0000007D    0000005C =          92. bytes (REL,CON,CODE)\n"
                                "C:   7D  _main  blink\n",
                                "line 2: bad symbol address"}));

}  // namespace
}  // namespace zelkar::tool
