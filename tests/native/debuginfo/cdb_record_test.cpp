// cdb records one at a time: where each field goes, what is skipped, what
// is an error (named by its line), and that damaged real records never
// crash the reader.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"

namespace zelkar::tool {
namespace {

// Gives cdb text to DebugInfo and checks the symbols, functions, source lines and error messages
// that come back. Most tests pass literal records through this helper; a bad record yields no
// DebugInfo and fills the error, so the tests assert the result before looking inside it. Symbol
// and function records say what exists, and linker records, matched to them by name and block, say
// where it lies. The last test damages the records of a real cdb one at a time and runs the
// lookups on whatever still reads.
std::optional<DebugInfo> Read(const std::string& text, std::string* error) {
    return DebugInfo::ReadCdbText(text, error);
}

struct Placed {
    const char* record;
    Space space;
    const char* spaceName;
};

// GoogleTest finds this overload by argument type and shows the record text in place of the
// struct's raw bytes.
void PrintTo(const Placed& c, std::ostream* out) { *out << c.record; }

class SymbolSpace : public ::testing::TestWithParam<Placed> {};

// The record stands alone, with no module record before it and no newline after it, and still has
// to give exactly one symbol.
TEST_P(SymbolSpace, FollowsTheSpaceLetter) {
    std::string error;
    const std::optional<DebugInfo> info = Read(GetParam().record, &error);
    ASSERT_TRUE(info) << error;
    ASSERT_EQ(info->Symbols().size(), 1u);
    EXPECT_EQ(info->Symbols()[0].space, GetParam().space);
    EXPECT_STREQ(SpaceName(info->Symbols()[0].space), GetParam().spaceName);
}

// Records from sdcc 4.2's output.
INSTANTIATE_TEST_SUITE_P(Sdcc, SymbolSpace,
                         ::testing::Values(Placed{"S:G$counter$0_0$0({1}SC:U),E,0,0", Space::Data, "data"},
                                           Placed{"S:G$buffer$0_0$0({8}DA8d,SC:U),F,0,0", Space::Xdata, "xdata"},
                                           Placed{"S:G$paged$0_0$0({1}SC:U),P,0,0", Space::Pdata, "pdata"},
                                           Placed{"S:G$ticks$0_0$0({2}SI:U),G,0,0", Space::Idata, "idata"},
                                           Placed{"S:G$main$0_0$0({2}DF,SV:S),C,0,0", Space::Code, "code"},
                                           Placed{"S:G$table$0_0$0({4}DA4d,SC:U),D,0,0", Space::Code, "code"},
                                           Placed{"S:G$P1$0_0$0({1}SC:U),I,0,0", Space::Sfr, "sfr"},
                                           Placed{"S:G$TI$0_0$0({1}SX:U),J,0,0", Space::Bit, "bit"},
                                           Placed{"S:G$flag$0_0$0({1}SB0$1:U),H,0,0", Space::Bit, "bit"},
                                           Placed{"S:Lm.f$i$1_0$19({1}SC:U),R,0,0,[r7]", Space::Register, "register"},
                                           Placed{"S:Lm.f$b$1_0$4({2}SI:S),B,1,-4", Space::Stack, "stack"},
                                           Placed{"S:Lm.f$x$1_0$4({2}SI:S),A,1,2", Space::Stack, "stack"},
                                           Placed{"S:G$w$0_0$0({2}SI:S),Q,0,0", Space::Unknown, "?"}));

// The text before the first $ holds the scope: G is global, F with a module is file static, and L
// with module.function is local. So Lblink.main$i splits into module blink, function main and name
// i.
TEST(SymbolRecord, SplitsScopeNameRegistersAndStackOffset) {
    std::string error;
    const std::optional<DebugInfo> info = Read(
        "M:blink\n"
        "S:G$counter$0_0$0({1}SC:U),E,0,0\n"
        "S:Fblink$__str_0$0_0$0({7}DA7d,SC:U),D,0,0\n"
        "S:Lblink.main$i$1_0$19({2}SI:U),R,0,0,[r6,r7]\n"
        "S:Lspaces.scaled$product$1_0$2({2}SI:S),R,0,0,[]\n"
        "S:Lspaces.scaled$b$1_0$1({2}SI:S),B,1,-4\n",
        &error);
    ASSERT_TRUE(info) << error;
    const std::vector<Symbol>& s = info->Symbols();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].name, "counter");
    EXPECT_EQ(s[0].scope, Symbol::Scope::Global);
    EXPECT_EQ(s[0].module, "blink");  // from the M record before it
    EXPECT_EQ(s[1].name, "__str_0");
    EXPECT_EQ(s[1].scope, Symbol::Scope::FileStatic);
    EXPECT_EQ(s[1].module, "blink");
    EXPECT_EQ(s[2].name, "i");
    EXPECT_EQ(s[2].scope, Symbol::Scope::Local);
    EXPECT_EQ(s[2].module, "blink");
    EXPECT_EQ(s[2].function, "main");
    // The registers keep the order they have in the record; r7 before r6 would fail.
    EXPECT_EQ(s[2].registers, (std::vector<std::string>{"r6", "r7"}));
    EXPECT_TRUE(s[3].registers.empty());  // sdcc writes [] for a local it kept nowhere
    // The last field is signed: B,1,-4 gives an offset of -4.
    EXPECT_EQ(s[4].stackOffset, -4);
    for (const Symbol& symbol : s) EXPECT_FALSE(symbol.address) << symbol.name << ": no L record gave one";
}

// Addresses are hexadecimal. The one for main arrives before its F and S records, so it has to be
// kept until they are read, and its G$main$0$0 has to match their G$main$0_0$0 although the block
// part is spelled differently.
TEST(LinkerRecords, GiveAddressesInAnyOrderAndSkipWhatIsNotForThem) {
    std::string error;
    const std::optional<DebugInfo> info = Read(
        "L:G$main$0$0:96\r\n"  // before the records it belongs to, with CRLF
        "M:blink\r\n"
        "\r\n"
        "T:Fblink$point[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:U),Z,0,0)]\r\n"
        "Z:a record letter sdcc 4.2 does not write\r\n"
        "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\r\n"
        "S:G$main$0_0$0({2}DF,SV:S),C,0,0\r\n"
        "S:Lblink.helper$calls$1_0$15({1}SC:U),E,0,0\r\n"
        "S:Lblink.helper$calls$2_0$16({1}SC:U),E,0,0\r\n"
        "L:Lblink.helper$calls$2_0$16:13\r\n"
        "L:Lblink.helper$calls$1_0$15:12\r\n"
        "L:A$blink$520:96\r\n"
        "L:Q$something$else:1234\r\n"
        "L:G$unknown$0_0$0:55\r\n"
        "L:C$blink.c$23$3_0$21:96\r\n"
        "L:XG$main$0$0:D4\r\n",
        &error);
    ASSERT_TRUE(info) << error;
    const Function* main = info->FindFunction("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->start, 0x96u);
    // The XG record gives the end, D4, which is the address of the function's last byte and not
    // the one after it.
    EXPECT_EQ(main->end, 0xD4u);
    EXPECT_EQ(main->module, "blink");
    EXPECT_FALSE(main->fileStatic);
    // Only the S records at the start of a line count: main and the two named calls. The members x
    // and y nested in the T record add no symbols.
    ASSERT_EQ(info->Symbols().size(), 3u);
    EXPECT_EQ(info->Symbols()[0].address, 0x96u);  // the function's symbol too
    // Same name in two blocks: each gets the address of its own block.
    EXPECT_EQ(info->Symbols()[1].address, 0x12u);
    // The linker records come in the opposite order to the symbols, so matching by name alone or
    // by position would swap 0x12 and 0x13.
    EXPECT_EQ(info->Symbols()[2].address, 0x13u);
    ASSERT_EQ(info->Lines().size(), 1u);
    EXPECT_EQ(info->Lines()[0].file, "blink.c");
    EXPECT_EQ(info->Lines()[0].line, 23u);
    EXPECT_EQ(info->Lines()[0].address, 0x96u);
    EXPECT_EQ(info->Origin(), "cdb text");
}

// There are no XG records here, so an end can come only from the next start by address, not by
// record order: second is listed before first among the L records.
TEST(LinkerRecords, WithoutAFunctionsEndLetItRunToTheNextFunction) {
    std::string error;
    const std::optional<DebugInfo> info = Read(
        "M:m\n"
        "F:G$first$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "F:G$second$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "F:G$unplaced$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "L:G$second$0$0:120\n"
        "L:G$first$0$0:100\n",
        &error);
    ASSERT_TRUE(info) << error;
    // The end is inclusive: second starts at 0x120, so first ends at 0x120 - 1 = 0x11F.
    EXPECT_EQ(info->FindFunction("first")->end, 0x11Fu);
    EXPECT_EQ(info->FunctionAt(0x11F), info->FindFunction("first"));
    // With no known end, second is still found at its own start address, but not one byte further.
    EXPECT_EQ(info->FunctionAt(0x120), info->FindFunction("second"));
    EXPECT_FALSE(info->FunctionAt(0x121)) << "nothing tells how long the last one is";
    // A function without an L record can be looked up by name but has no start.
    EXPECT_FALSE(info->FindFunction("unplaced")->start);
}

// The last three fields are the interrupt flag, the number and the register bank: 1,3,1 is a
// handler for interrupt 3 using bank 1. A number of 256 means that none was given.
TEST(FunctionRecord, TellsInterruptHandlersTheirNumberAndBank) {
    struct Case {
        const char* record;  // sdcc 4.2's for each kind of function
        bool interrupt;
        // Optional, because 0 is a real interrupt number and must not be confused with having
        // none.
        std::optional<unsigned> number;
        unsigned bank;
    } const cases[] = {
        {"F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0", false, std::nullopt, 0},
        {"F:G$timer0_isr$0_0$0({2}DF,SV:S),C,0,0,1,1,0", true, 1u, 0},
        {"F:G$timer1_isr$0_0$0({2}DF,SV:S),C,0,0,1,3,1", true, 3u, 1},
        {"F:G$unvectored$0_0$0({2}DF,SV:S),C,0,0,1,256,0", true, std::nullopt, 0},  // __interrupt alone
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<DebugInfo> info = Read(std::string("M:m\n") + c.record + "\n", &error);
        ASSERT_TRUE(info) << error;
        ASSERT_EQ(info->Functions().size(), 1u) << c.record;
        const Function& function = info->Functions()[0];
        EXPECT_EQ(function.interrupt, c.interrupt) << c.record;
        EXPECT_EQ(function.interruptNumber, c.number) << c.record;
        EXPECT_EQ(function.registerBank, c.bank) << c.record;
    }
}

struct Broken {
    const char* record;
    const char* says;  // part of the message
};

void PrintTo(const Broken& c, std::ostream* out) { *out << c.record; }

class BrokenRecord : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenRecord, IsAnErrorNamingItsLine) {
    std::string error;
    // A good record first, so the line number is not just the first line.
    EXPECT_FALSE(Read(std::string("M:m\n") + GetParam().record + "\nS:G$later$0_0$0({1}SC:U),E,0,0\n", &error));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(error.rfind("cdb text: line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// Most cases break one part of an otherwise well-formed record, so the message has to name that
// part. In the address 123456789, nine hex digits are more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Cdb, BrokenRecord,
    ::testing::Values(Broken{"not a record", "not a debug record"}, Broken{"M:", "module"},
                      Broken{"S:G$x$0_0$0", "type"}, Broken{"S:G$x$0_0$0({1}SC:U", "type"},
                      Broken{"S:G$x$0_0$0({1}SC:U)", "fields"}, Broken{"S:G$x$0_0$0({1}SC:U),E,0", "fields"},
                      Broken{"S:G$x$0_0$0({1}SC:U),E,zero,0", "not a number"},
                      Broken{"S:G$x$0_0$0({1}SC:U),EE,0,0", "space"}, Broken{"S:G$x$0_0$0({1}SC:U),R,0,0,[r7", "]"},
                      Broken{"S:Q$x$0_0$0({1}SC:U),E,0,0", "scope"}, Broken{"S:Lmain$x$1_0$1({1}SC:U),E,0,0", "scope"},
                      Broken{"S:F$x$0_0$0({1}SC:U),E,0,0", "scope"}, Broken{"S:$x$0_0$0({1}SC:U),E,0,0", "name"},
                      Broken{"S:G$$0_0$0({1}SC:U),E,0,0", "name"}, Broken{"F:G$f$0_0$0({2}DF,SV:S),C,0,0", "fields"},
                      Broken{"F:Lm.f$g$0_0$0({2}DF,SV:S),C,0,0,0,0,0", "local"}, Broken{"L:G$x$0_0$0", "address"},
                      Broken{"L:G$x$0_0$0:", "address"}, Broken{"L:G$x$0_0$0:XYZ", "address"},
                      Broken{"L:G$x$0_0$0:123456789", "address"}, Broken{"L::12", "name"}, Broken{"L:G:12", "name"},
                      Broken{"L:C$a.c$x$1_0$1:10", "line record"}, Broken{"L:C$a.c:10", "line record"},
                      Broken{"L:C$$5$1_0$1:10", "line record"}, Broken{"L:X:10", "name"}));

// For a file, its path takes the place of "cdb text" in the message. A file that cannot be read
// has no line to name.
TEST(BrokenCdbFile, IsNamedInTheMessage) {
    testing::ScratchFolder folder;
    folder.Write("bad.cdb", "M:bad\nS:G$x$0_0$0({1}SC:U),E\n");
    std::string error;
    EXPECT_FALSE(DebugInfo::ReadCdb(folder.File("bad.cdb"), &error));
    EXPECT_EQ(error, folder.File("bad.cdb") + ": line 2: expected 3 fields after the type");
    EXPECT_FALSE(DebugInfo::ReadCdb(folder.File("missing.cdb"), &error));
    EXPECT_EQ(error, "cannot read " + folder.File("missing.cdb"));
}

// A record's whole text used to go into the message: a binary file taken for
// a cdb printed kilobytes of control characters. A piece of it is quoted,
// readable.
TEST(BrokenCdbFile, QuotesAShortReadablePiece) {
    std::string error;
    EXPECT_FALSE(DebugInfo::ReadCdbText("S:\x1b" + std::string(100, 'n') + "({1}SC:U),E,0,0", &error));
    // The quoted piece stops after 40 characters of the name, the escape character and 39 of the
    // 100 n's; \x1B counts as one although it prints as four.
    EXPECT_EQ(error, "cdb text: line 1: bad name \"\\x1B" + std::string(39, 'n') + "...\"");
    EXPECT_FALSE(DebugInfo::ReadCdbText("S:G$x$0_0$0({1}SC:U),\xff\t,0,0", &error));
    // A tab is escaped like any other control character, and a piece this short is quoted whole,
    // without dots.
    EXPECT_EQ(error, "cdb text: line 1: bad address space \"\\xFF\\x09\"");
}

// Every record of a real cdb cut short at every length, and with each
// character replaced by one that means something to the reader: each
// attempt reads or fails with a message, and whatever reads can be
// looked up, spelled and formatted.
TEST(DamagedRecords, NeverCrashTheReader) {
    std::istringstream cdb(testing::ReadText(testing::ProgramFile("spaces", ".cdb")));
    std::string line;
    // A set, so that a record repeated in the file is tried only once.
    std::set<std::string> records;
    while (std::getline(cdb, line)) {
        if (line.rfind("L:A$", 0) != 0) records.insert(line);  // assembler lines are skipped whole
    }
    // If the program's cdb were empty or unreadable, the loops below would try next to nothing and
    // prove nothing.
    ASSERT_GT(records.size(), 50u);
    // The NUL is added as a char because inside a literal it would end the string. That makes 16
    // replacements, so a 30-character record gets 31 cuts and 30 * 16 = 480 changes.
    const std::string replacements = std::string("$(),:[]{}9Dd-_") + '\0' + "\xff";
    // Damage can change a type's size, for example {2} to {9}, so FormatValue may be given fewer
    // bytes than the type asks for.
    const std::vector<uint8_t> bytes = {0xD9, 0x00, 0x80, 0x41, 0x42, 0x00, 0x01, 0x02};
    size_t parsed = 0;
    const auto attempt = [&](const std::string& text) {
        std::string error;
        const std::optional<DebugInfo> info = DebugInfo::ReadCdbText(text, &error);
        if (!info) {
            EXPECT_EQ(error.rfind("cdb text: line 1: ", 0), 0u) << text;
            return;
        }
        ++parsed;
        for (const Symbol& symbol : info->Symbols()) {
            symbol.type.ToString();
            FormatValue(symbol.type, bytes);
            // A lone S record has no address, so 0 stands in and the variable lookup also has to
            // cope with no function being found there.
            info->FindVariable(symbol.name, info->FunctionAt(symbol.address.value_or(0)));
        }
        for (const SourceLine& record : info->Lines()) {
            info->LineAt(record.address);
            info->AddressOfLine(record.file, record.line);
        }
    };
    for (const std::string& record : records) {
        // The bound is inclusive, so the last cut is the whole, undamaged record.
        for (size_t length = 0; length <= record.size(); ++length) attempt(record.substr(0, length));
        for (size_t at = 0; at < record.size(); ++at) {
            for (const char c : replacements) {
                // A fresh copy each time keeps the damage to one character.
                std::string damaged = record;
                damaged[at] = c;
                attempt(damaged);
            }
        }
    }
    // The uncut records alone give at most records.size() successes, so some other attempts must
    // read too; a reader that refused everything would fail here.
    EXPECT_GT(parsed, records.size());  // the undamaged records among them read
}

}  // namespace
}  // namespace zelkar::tool
