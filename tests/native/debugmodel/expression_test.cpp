// Expressions over the fake program (fake_program.h): what each evaluates
// to, its type and where it lives, C's conversions at sdcc's sizes, and
// the errors for what cannot be evaluated.
#include "debugmodel/expression.h"

#include <gtest/gtest.h>

#include "debugmodel/value_children.h"
#include "tests/native/debugmodel/fake_program.h"

namespace zelkar::debug {
namespace {

using testing::FakeProgram;

// Runs C expressions through the debugger's evaluator on a fake 8051 program and compares the
// outcome exactly: formatted value, type spelling, location or error text. Tables of Case go
// through Check, while tables of Failing are looped over in their own tests and expect no value.
// An empty function name means that no frame is selected, so a local is found only when a case
// names its function. Tests that alter registers or memory do so on a FakeProgram or target of
// their own. Other tests count the bytes read, decode pointers into a space and an address, and
// feed in damaged text.
struct Case {
    const char* expression;
    const char* text;  // the value formatted
    const char* type;  // its C spelling
    const char* function = "";
};

// Checks the type as well as the text, because the text alone can hide a wrong conversion: 65535
// reads the same as an unsigned int and as a long. The trace names the expression and its
// function, since a failure reported in here would otherwise not tell which row of a table caused
// it.
void Check(FakeProgram& program, const Case& c) {
    SCOPED_TRACE(std::string(c.expression) + (*c.function ? std::string(" in ") + c.function : ""));
    const Evaluation result = program.Evaluate(c.expression, c.function);
    // Must come before the value is dereferenced below. A failed ASSERT returns from this helper
    // only, so the loop in the calling test still goes on to its remaining rows.
    ASSERT_TRUE(result.value) << result.error;
    EXPECT_EQ(FormatValue(*result.value, program.info), c.text);
    EXPECT_EQ(result.value->type.ToString(), c.type);
}

// One row for each sort of object, so that a fault in one reader shows up alone. An unsigned char
// is followed by its character when that is printable: 33 gives '!', while 17 and 200 stand alone.
TEST(Expression, ReadsEachKindOfObject) {
    FakeProgram program;
    // Multi-byte values are stored low byte first, which split shows: whole is 4660, or 0x1234,
    // and half overlays the same bytes as 0x34 (52) and 0x12 (18). Pointers are shown with the
    // space they lead to, whether that comes from the type, as for xp, or from the tag byte of a
    // generic pointer, as for gp_code.
    const Case cases[] = {
        {"counter", "200", "unsigned char"},
        {"small", "-3", "signed char"},
        {"total", "-300", "int"},
        {"big", "3000000000", "unsigned long"},
        {"ratio", "1.5", "float"},
        {"origin", "{x = -2, y = 9, z = 70000}", "struct point"},
        {"settings", "{mode = 5, count = 17, level = -3}", "struct flags"},
        {"split", "{whole = 4660, half = {52 '4', 18}}", "struct word"},
        {"table", "{10, 20, 30, 40 '('}", "unsigned char [4]"},
        {"readings", "{10, -20, 30, -40, 50}", "int [5]"},
        {"nodes",
         "{{id = 1, next = 0x030A (xdata), where = {x = 5, y = 6, z = 7}}, "
         "{id = 2, next = 0x0000 (xdata), where = {x = -1, y = 0, z = 100}}}",
         "struct node [2]"},
        {"upper", "{17, 33 '!'}", "unsigned char [2]"},  // idata 0x90, not the SFR P1
        {"paged", "90 'Z'", "unsigned char"},
        {"P1", "165", "unsigned char"},
        {"TMR0", "4660", "unsigned int"},  // an sfr16: low byte at 0x8A, high at 0x8C
        {"P1_2", "1", "__bit"},
        {"P1_1", "0", "__bit"},
        {"armed", "1", "__bit"},
        {"gp_code", "0x0101 (code)", "unsigned char *"},
        {"gp_idata", "0x91 (idata)", "unsigned char *"},
        {"xp", "0x0300 (xdata)", "__xdata struct node *"},
        {"dp", "0x38 (data)", "__data unsigned char *"},
        {"vp", "0x30 (data)", "void *"},
        {"fp", "0x1000 (code)", "void (*)()"},
        {"main", "0x0050 (code)", "void (*)()"},  // a function shows its address
    };
    for (const Case& c : cases) Check(program, c);
}

// The frame's locals first, then its module's file statics, then globals.
TEST(Expression, FindsNamesFromTheSelectedFrameOutwards) {
    FakeProgram program;
    // The same name is looked up from different frames on purpose. total is 77 inside work but
    // -300 from other, and hidden is 7 or 8 depending on which module the function belongs to. The
    // last row mixes two register locals: count is promoted and then widened to acc's long, giving
    // 100000 + 42.
    const Case cases[] = {
        {"total", "-300", "int"},                      // no frame: the global
        {"total", "77", "int", "work"},                // work's local hides it
        {"total", "-300", "int", "other"},             // not other's
        {"hidden", "7", "unsigned char", "work"},      // m's file static
        {"hidden", "8", "unsigned char", "other"},     // n's
        {"count", "42 '*'", "unsigned char", "work"},  // r7 of bank 2
        {"acc", "100000", "long", "work"},             // r2-r5 of bank 2, low byte first
        {"acc + count", "100042", "long", "work"},
    };
    for (const Case& c : cases) Check(program, c);
}

// Steps into objects have to keep three things right together: the address, the element or member
// type, and the memory space. A result with the right number but the wrong space would lead the
// next dereference elsewhere, so the rows for & check the space in both text and type.
TEST(Expression, ReachesIntoArraysStructsAndPointers) {
    FakeProgram program;
    // Pointer arithmetic is scaled by the size of what is pointed to. readings starts at 0x0200
    // with 2-byte ints, so &readings[2] is 0x0204 and gp_xdata + 2 is 0x0208. A struct node takes
    // 10 bytes, so xp + 1 is 0x030A, the same as nodes[0].next. Subtraction divides again: 0x0208
    // - 0x0202 is 6 bytes, or 3 elements. Comparisons also work between a generic pointer and one
    // with a named space.
    const Case cases[] = {
        {"origin.x", "-2", "int"},
        {"origin.z", "70000", "long"},
        {"settings.mode", "5", "unsigned int : 3"},
        {"settings.count", "17", "unsigned int : 5"},
        {"settings.level", "-3", "int : 4"},
        {"split.half[1]", "18", "unsigned char"},
        {"table[2]", "30", "unsigned char"},
        {"readings[3]", "-40", "int"},
        {"readings[1 + 1] * 2", "60", "int"},
        {"2[readings]", "30", "int"},
        {"nodes[1].where.z", "100", "long"},
        {"nodes[0].next->id", "2", "unsigned char"},
        {"nodes[0].next->where", "{x = -1, y = 0, z = 100}", "struct point"},
        {"xp->where.y", "6", "unsigned char"},
        {"(*xp).id", "1", "unsigned char"},
        {"xp[1].id", "2", "unsigned char"},
        {"*gp_code", "20", "unsigned char"},
        {"gp_code[2]", "40 '('", "unsigned char"},
        {"*gp_xdata", "30", "int"},
        {"gp_xdata[1]", "-40", "int"},
        {"*gp_idata", "33 '!'", "unsigned char"},  // tag 0x40 above 0x7F: idata, not an SFR
        {"gp_data->z", "70000", "long"},
        {"*gp_pdata", "90 'Z'", "unsigned char"},
        {"*dp", "200", "unsigned char"},
        {"*&counter", "200", "unsigned char"},
        {"&counter", "0x38 (data)", "__data unsigned char *"},
        {"&origin.y", "0x32 (data)", "__data unsigned char *"},
        {"&readings[2]", "0x0204 (xdata)", "__xdata int *"},
        {"&upper[1]", "0x91 (idata)", "__idata unsigned char *"},
        {"&table", "0x0100 (code)", "__code unsigned char (*)[4]"},
        {"*(&readings[2] + 1)", "-40", "int"},
        {"&readings[4] - &readings[1]", "3", "int"},
        {"gp_xdata + 2", "0x0208 (xdata)", "int *"},
        {"gp_xdata - 1 == &readings[1]", "1", "int"},
        {"xp + 1 == nodes[0].next", "1", "int"},
        {"nodes[1].next == 0", "1", "int"},
        {"!nodes[1].next", "1", "int"},
        {"gp_data == vp", "1", "int"},
        {"gp_data == gp_code", "0", "int"},
    };
    for (const Case& c : cases) Check(program, c);
}

// C's integer promotions and usual arithmetic conversions with sdcc's
// mcs51 sizes: int is 2 bytes, long 4.
TEST(Expression, ComputesAsCDoesOnTheTarget) {
    // The type of a literal depends on its spelling as well as its size. 40000 is decimal and
    // becomes a long, while 0xFFFF may become an unsigned int because it is hexadecimal. The type
    // then steers the arithmetic: 0x8000 >> 15 gives 1 since the left side is unsigned, whereas
    // -16 >> 2 keeps its sign and gives -4.
    FakeProgram program;
    // Narrowing keeps the low bytes: 300 is 0x012C, which leaves 0x2C or 44 in a char, and 70000
    // leaves 4464 in a short. Casting a generic pointer to a number exposes its tag: gp_code is
    // 0x800101, or 8388865, as an unsigned long, but only 0x0101, or 257, as an unsigned int.
    // Going the other way, 0x400038 has tag 0x40 and reaches counter at data 0x38.
    const Case cases[] = {
        {"40000", "40000", "long"},  // no int holds it
        {"0xFFFF", "65535", "unsigned int"},
        {"0x10000", "65536", "long"},
        {"65535u", "65535", "unsigned int"},
        {"1L", "1", "long"},
        {"3000000000", "3000000000", "long long"},
        {"017", "15", "int"},
        {"0b101", "5", "int"},
        {"'A'", "65", "int"},
        {"'\\n'", "10", "int"},
        {"'\\x41' + 1", "66", "int"},
        {"counter + 100", "300", "int"},  // unsigned char promotes to int
        {"(unsigned char)(counter + 100)", "44 ','", "unsigned char"},
        {"(char)300", "44 ','", "unsigned char"},  // sdcc's plain char is unsigned
        {"(signed char)counter", "-56", "signed char"},
        {"(int)big", "24064", "int"},
        {"(long)-1", "-1", "long"},
        {"(unsigned int)-1", "65535", "unsigned int"},
        {"(short)70000", "4464", "short"},
        {"32767 + 1", "-32768", "int"},  // int wraps at 16 bits
        {"-1 < 1u", "0", "int"},         // -1 becomes 65535u
        {"-1L < 1u", "1", "int"},        // long holds every unsigned int
        {"-1 < counter", "1", "int"},
        {"small * 2", "-6", "int"},
        {"big + 1", "3000000001", "unsigned long"},
        {"total * 1000L", "-300000", "long"},
        {"7 / 2", "3", "int"},
        {"-7 / 2", "-3", "int"},
        {"-7 % 3", "-1", "int"},
        {"7u % 4", "3", "unsigned int"},
        {"1 << 15", "-32768", "int"},
        {"1L << 15", "32768", "long"},
        {"0x8000 >> 15", "1", "unsigned int"},
        {"-16 >> 2", "-4", "int"},
        {"1 << 16", "0", "int"},  // shifted out of an int
        {"~0", "-1", "int"},
        {"~0u", "65535", "unsigned int"},
        {"-counter", "-200", "int"},
        {"+small", "-3", "int"},
        {"!5", "0", "int"},
        {"!0", "1", "int"},
        {"3 & 5", "1", "int"},
        {"3 | 5", "7", "int"},
        {"3 ^ 5", "6", "int"},
        {"1 && 0", "0", "int"},
        {"0 || 2", "1", "int"},
        {"1 + 2 * 3 - 4 / 2", "5", "int"},
        {"(1 + 2) * 3", "9", "int"},
        {"1 + 2 == 3 && 4 > 3", "1", "int"},
        {"2 | 1 ^ 3 & 1", "2", "int"},
        {"P1 & 0x0F", "5", "int"},
        {"TMR0 >> 8", "18", "unsigned int"},
        {"P1_2 + armed", "2", "int"},
        {"settings.count * 2", "34", "int"},
        {"settings.level - 1", "-4", "int"},
        {"ratio * 2", "3", "float"},
        {"ratio + 1", "2.5", "float"},
        {"ratio / 4", "0.375", "float"},
        {"(int)ratio", "1", "int"},
        {"(float)counter / 8", "25", "float"},
        {"ratio > 1", "1", "int"},
        {"-ratio", "-1.5", "float"},
        {"2.5e1", "25", "float"},
        {"(unsigned int)gp_code", "257", "unsigned int"},
        {"(unsigned long)gp_code", "8388865", "unsigned long"},  // tag 0x80 in the third byte
        {"(char *)&counter", "0x38 (data)", "unsigned char *"},
        {"(__xdata char *)gp_xdata", "0x0204 (xdata)", "__xdata unsigned char *"},
        {"*(__xdata int *)0x0206", "-40", "int"},
        {"*(int *)0x000206", "-40", "int"},  // generic, tag 0: xdata
        {"*(char *)0x400038", "200", "unsigned char"},
        {"*(__code unsigned char *)0x103", "40 '('", "unsigned char"},
        {"((struct point *)vp)->z", "70000", "long"},
        {"((__xdata struct node *)0x30A)->id", "2", "unsigned char"},
        {"(long)(unsigned char)-1", "255", "long"},
    };
    for (const Case& c : cases) Check(program, c);
}

// A location is kept only for something that exists in the target. Going through a pointer or into
// a member still yields one, but arithmetic and & produce computed values, whose description is
// empty.
TEST(Expression, SaysWhereTheValueLives) {
    FakeProgram program;
    // Bit addresses are split into a byte and a bit number: 0x92 is bit 2 of SFR 0x90, and 0x07 is
    // bit 7 of data 0x20, where the bit-addressable RAM begins. The two addresses of an sfr16 are
    // packed into one number with the high byte's first, so TMR0 reads 0x8C8A. mode fills bits 0-2
    // of its byte, which is why count begins at bit 3.
    const std::pair<const char*, const char*> cases[] = {
        {"origin", "data 0x30"},
        {"gp_data->z", "data 0x33"},
        {"readings[2]", "xdata 0x0204"},
        {"table[1]", "code 0x0101"},
        {"*gp_idata", "idata 0x91"},
        {"*gp_pdata", "pdata 0x05"},
        {"P1", "sfr 0x90"},
        {"TMR0", "sfr 0x8C8A"},
        {"P1_2", "bit 0x92 (sfr 0x90.2)"},
        {"armed", "bit 0x07 (data 0x20.7)"},
        {"settings.count", "bits 3-7 of data 0x44"},
        {"settings.level", "bits 0-3 of data 0x45"},
        {"counter + 1", ""},
        {"&counter", ""},
    };
    for (const auto& [expression, where] : cases) {
        const Evaluation result = program.Evaluate(expression);
        // Unlike in Check, a failed ASSERT here ends the whole test, because the loop body is part
        // of the test function. The rows after it are then not tried.
        ASSERT_TRUE(result.value) << expression << ": " << result.error;
        EXPECT_EQ(DescribeLocation(result.value->location), where) << expression;
    }
    // Evaluated apart from the table because acc is a local of work and needs that frame. Its four
    // bytes are spread over four registers, and the description lists them from the low byte
    // upwards.
    const Evaluation acc = program.Evaluate("acc", "work");
    ASSERT_TRUE(acc.value) << acc.error;
    EXPECT_EQ(DescribeLocation(acc.value->location), "registers r2 r3 r4 r5 (bank 2)");
}

// R0-R7 are the bank PSW selects, and hold a frame's locals only while
// it is the innermost one; an outer frame's come from where they were
// saved.
TEST(Expression, ReadsRegisterLocalsFromTheSelectedBank) {
    FakeProgram program;
    // 0xD0 is PSW, whose bits 3 and 4 choose the register bank. Zero selects bank 0, so the same
    // two locals now read other bytes than in the name lookup test: r2 to r5 hold 1, 2, 3, 4 and
    // combine low byte first.
    program.target.sfr[0xD0] = 0x00;
    EXPECT_EQ(program.Show("count", "work"), "99 'c'");
    EXPECT_EQ(program.Show("acc", "work"), "67305985");  // 0x04030201
    // 0x10 shifted right by 3 is bank 2. The parity bit is set as well to show that only the two
    // bank bits count; using more of PSW would pick the wrong registers.
    program.target.sfr[0xD0] = 0x10 | 0x01;              // bank 2, with the parity bit
    EXPECT_EQ(program.Show("count", "work"), "42 '*'");
    // The false says that work is not the innermost frame. The live R7 may by then belong to a
    // function it called, so the evaluator has to refuse with a reason and not show the 42 that
    // the bank still holds.
    const Evaluation outer = program.Evaluate("count", "work", false);
    EXPECT_FALSE(outer.value);
    EXPECT_EQ(outer.error, "\"count\" is in registers r7, not known here: nothing saved r7 around the call");
    // The copy of R7 a push left on the stack, and of r2-r5 no copy of r4.
    std::array<std::optional<std::uint8_t>, 8> saved{};
    // An entry in saved is the internal RAM address of the copy, not the register's value. R7 is
    // thus looked up at 0x40, where the next line puts 17; taking the entry for the value would
    // show 64.
    saved[7] = 0x40;
    program.target.iram[0x40] = 17;
    EvaluationContext context = program.In("work", false);
    // The context keeps a pointer to the array, so saved must live as long as the context is used.
    // It also means that the entries filled in further down are seen by the next evaluation
    // without setting this again.
    context.savedRegisters = &saved;
    // Called directly because FakeProgram's own Evaluate takes a function name and a frame flag,
    // not a context prepared by hand.
    const Evaluation copied = debug::Evaluate("count", context);
    ASSERT_TRUE(copied.value) << copied.error;
    EXPECT_EQ(FormatValue(*copied.value, program.info), "17");
    // Three of acc's four bytes now have a saved copy. One register without a copy is enough to
    // withhold the whole value, and the message names only that one, r4, as not saved.
    saved[2] = saved[3] = saved[5] = 0x41;
    EXPECT_EQ(debug::Evaluate("acc", context).error,
              "\"acc\" is in registers r2 r3 r4 r5, not known here: nothing saved r4 around the call");
}

// Reads are counted because a value can come out right even when far more memory was fetched than
// it needed. The counts pin down that members and elements are located first and read afterwards.
TEST(Expression, ReadsOnlyWhatIsNeeded) {
    struct CountingTarget : testing::FakeTarget {
        std::size_t bytes = 0;
        bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
            // Adds up the bytes asked for, before the read is passed on, so a request that fails
            // would count too.
            bytes += count;
            return FakeTarget::Read(space, address, out, count);
        }
    };
    const tool::DebugInfo info = testing::FakeInfo();
    CountingTarget target;
    testing::FillFakeMemory(target);
    const EvaluationContext context{info, target, nullptr, true};
    // The counts follow from the sizes: an int is 2 bytes, and xp->id takes 2 for the __xdata
    // pointer plus 1 for the member. settings.count lies within a single byte, so the rest of the
    // struct is left alone. The rows with 0 stand for an operand that is skipped or an address
    // that is worked out without memory.
    const std::pair<const char*, std::size_t> cases[] = {
        {"readings[3]", 2},       // one element, not the array
        {"nodes[1].where.y", 1},  // one member of one element
        {"xp->id", 3},            // the pointer, then the member
        {"0 && readings[0]", 0},  // C does not evaluate the right side
        {"1 || nowhere", 0},      // nor look its names up
        {"&nodes[1]", 0},         // an address needs no read
        {"settings.count", 1},
    };
    for (const auto& [expression, bytes] : cases) {
        // Reset for each row, otherwise the count would include the reads of the rows before it.
        // The result is not formatted here, so only the evaluation itself is measured.
        target.bytes = 0;
        const Evaluation result = Evaluate(expression, context);
        EXPECT_TRUE(result.value) << expression << ": " << result.error;
        EXPECT_EQ(target.bytes, bytes) << expression;
    }
}

// Where a pointer points, for x and for memory views: the tag byte of a
// generic pointer decoded as sdcc's __gptrget does.
TEST(Expression, PointerTargetDecodesEachKindOfPointer) {
    FakeProgram program;
    // The tag is tested from the top bit down: bit 7 means code, else a clear bit 6 means xdata,
    // else bit 5 tells pdata from internal RAM. Internal addresses below 0x80 come out as Data and
    // higher ones as Idata, since a direct access up there would hit the SFRs; that is why even
    // (__data char *)0x90 turns into Idata. A generic pointer has three bytes, so 0x12345678 loses
    // its 0x12 and 0x34 becomes the tag.
    struct Target {
        const char* expression;
        tool::Space space;
        std::uint32_t address;
    } const cases[] = {
        {"gp_code", tool::Space::Code, 0x0101},
        {"gp_xdata", tool::Space::Xdata, 0x0204},
        {"gp_idata", tool::Space::Idata, 0x91},
        {"gp_data", tool::Space::Data, 0x30},
        {"gp_pdata", tool::Space::Pdata, 0x05},
        {"xp", tool::Space::Xdata, 0x0300},
        {"dp", tool::Space::Data, 0x38},
        {"(__data char *)0x90", tool::Space::Idata, 0x90},
        {"(__idata char *)0x30", tool::Space::Idata, 0x30},
        {"(__pdata char *)0x1234", tool::Space::Pdata, 0x34},
        {"(char *)0x12345678", tool::Space::Xdata, 0x5678},  // tag 0x34: bit 6 clear
        {"(char *)0x7F0130", tool::Space::Pdata, 0x30},      // tag 0x7F: bits 6 and 5
        {"(char *)0x5F01A0", tool::Space::Idata, 0xA0},      // tag 0x5F: bit 6 alone, low byte only
        {"(char *)0xC01234", tool::Space::Code, 0x1234},     // bit 7 wins
        {"&readings[1]", tool::Space::Xdata, 0x0202},
    };
    for (const Target& c : cases) {
        const Evaluation result = program.Evaluate(c.expression);
        ASSERT_TRUE(result.value) << c.expression << ": " << result.error;
        const std::optional<MemoryAddress> target = PointerTarget(*result.value);
        ASSERT_TRUE(target) << c.expression;
        EXPECT_EQ(target->space, c.space) << c.expression;
        EXPECT_EQ(target->address, c.address) << c.expression;
    }
    // Anything that is not a pointer must give an empty result. That includes the array readings,
    // although C would let it decay to a pointer in an expression.
    for (const char* notPointer : {"counter", "readings", "origin", "1"}) {
        const Evaluation result = program.Evaluate(notPointer);
        ASSERT_TRUE(result.value) << notPointer;
        EXPECT_FALSE(PointerTarget(*result.value)) << notPointer;
    }
}

// Carries no type or value, only the complete message. Rewording an error in the evaluator
// therefore means changing the matching row here.
struct Failing {
    const char* expression;
    const char* error;
    const char* function = "";
};

TEST(Expression, SaysWhyItHasNoValue) {
    FakeProgram program;
    // Messages quote the part of the expression that is at fault, and gp_xdata->x is quoted as
    // "*gp_xdata" because the arrow is a dereference followed by a member. Divisors are checked by
    // value, not by spelling: small + 3 and counter - 200 both come to 0. readings[40000] would
    // lie 80000 bytes past 0x0200, beyond the 64 KB of xdata, and an int at 0xFFFF would need a
    // second byte at 0x10000.
    const Failing cases[] = {
        {"foo", "no symbol \"foo\" in the current context"},
        {"count", "no symbol \"count\" in the current context"},  // work's, not here
        {"gone", "\"gone\" has no location: sdcc kept it nowhere", "work"},
        {"ready", "\"ready\" has no location: the debug information gives it no address"},
        {"onstack", "\"onstack\" is on the stack of a reentrant function: stack variables are not supported yet",
         "work"},
        {"*counter", "cannot dereference \"counter\": it is unsigned char, not a pointer"},
        {"*origin", "cannot dereference \"origin\": it is struct point, not a pointer"},
        {"*vp", "cannot dereference \"vp\": it points to void"},
        {"*fp", "cannot dereference \"fp\": it points to a function"},
        {"counter.x", "\"counter\" is unsigned char, not a struct or union: it has no member \"x\""},
        {"gp_xdata->x", "\"*gp_xdata\" is int, not a struct or union: it has no member \"x\""},
        {"origin.w", "struct point has no member \"w\""},
        {"counter->x", "\"counter\" is unsigned char, not a pointer: \"->\" needs one to a struct or union"},
        {"counter[1]", "cannot index \"counter\": it is unsigned char, not an array or a pointer"},
        {"readings[ratio]", "the index \"ratio\" is float, not an integer"},
        {"readings[40000]", "index 40000 of \"readings\" is outside xdata memory"},
        {"counter / 0", "division by zero in \"counter / 0\""},
        {"counter % (small + 3)", "division by zero in \"counter % (small + 3)\""},
        {"big / (counter - 200)", "division by zero in \"big / (counter - 200)\""},
        {"ratio / 0", "division by zero in \"ratio / 0\""},
        {"1 << -1", "negative shift count -1 in \"1 << -1\""},
        {"~ratio", "\"~\" does not take a float in \"~ratio\""},
        {"ratio % 2", "\"%\" does not take a float in \"ratio % 2\""},
        {"origin + 1", "\"+\" needs a number, and \"origin\" is struct point"},
        {"!origin", "\"origin\" is struct point, which is neither true nor false"},
        {"gp_xdata * 2", "\"*\" does not take a pointer, in \"gp_xdata * 2\""},
        {"gp_xdata + ratio", "a pointer moves by an integer, and \"ratio\" is float"},
        {"&P1", "cannot take the address of \"P1\": it is an SFR, which no pointer reaches"},
        {"&P1_2", "cannot take the address of \"P1_2\": it is a bit"},
        {"&settings.count", "cannot take the address of \"settings.count\": it is a bit-field"},
        {"&(counter + 1)", "cannot take the address of \"counter + 1\": it is a computed value"},
        {"&count", "cannot take the address of \"count\": it lives in registers r7", "work"},
        {"(struct nowhere *)0", "no struct or union \"nowhere\" in the debug information"},
        {"(struct point)origin", "cannot cast \"origin\" to struct point: only to numbers and pointers"},
        {"(int)origin", "cannot cast \"origin\" (struct point) to int"},
        {"*(__xdata int *)0xFFFF", "cannot read 2 bytes of xdata 0xFFFF: the target did not deliver it"},
    };
    for (const Failing& c : cases) {
        const Evaluation result = program.Evaluate(c.expression, c.function);
        EXPECT_FALSE(result.value) << c.expression;
        EXPECT_EQ(result.error, c.error) << c.expression;
    }
}

// Syntax errors name the column and what was found there.
TEST(Expression, PointsAtTheSyntaxError) {
    FakeProgram program;
    // Columns count from 1, and the end of the text is the column after its last character: "1 +"
    // has three characters and reports column 4, the empty text column 1. Syntax is judged before
    // names are looked up, so "a @ b" complains about the "@" and not about an unknown a. Bad
    // numbers and types are reported where they begin, not where they go wrong.
    const Failing cases[] = {
        {"1 +", "expected a value at column 4, found the end"},
        {"", "expected a value at column 1, found the end"},
        {"(1 + 2", "expected \")\" at column 7, found the end"},
        {"readings[1", "expected \"]\" at column 11, found the end"},
        {"origin..x", "expected a member name after \".\" at column 8, found \".\""},
        {"xp->", "expected a member name after \"->\" at column 5, found the end"},
        {"1 2", "unexpected \"2\" at column 3"},
        {"counter)", "unexpected \")\" at column 8"},
        {"counter = 1", "\"=\" at column 9: expressions here only read, they do not assign"},
        {"counter++", "\"++\" at column 8: expressions here only read, they change nothing"},
        {"a @ b", "unexpected character \"@\" at column 3"},
        {"0x", "bad number \"0x\" at column 1"},
        {"09", "bad number \"09\" at column 1"},
        {"12abc", "bad number \"12abc\" at column 1"},
        {"1uu", "bad number \"1uu\" at column 1"},
        {"99999999999999999999", "number \"99999999999999999999\" too large at column 1"},
        {"'ab'", "unfinished character constant at column 1"},
        {"'\\q'", "bad escape in a character constant at column 1"},
        {"1 ? 2 : 3", "unexpected \"?\" at column 3"},
        {"(long char)1", "not a type this debugger knows at column 2"},
        {"(unsigned float)1", "not a type this debugger knows at column 2"},
        {"(int", "expected \")\" at column 5, found the end"},
        {"int", "unexpected type name \"int\" at column 1"},
        {"(struct)0", "expected a tag after \"struct\" at column 8, found \")\""},
    };
    for (const Failing& c : cases) {
        const Evaluation result = program.Evaluate(c.expression, c.function);
        EXPECT_FALSE(result.value) << c.expression;
        EXPECT_EQ(result.error, c.error) << c.expression;
    }
    // Text no person types does not run the parser out of stack.
    EXPECT_EQ(program.Evaluate(std::string(10000, '(') + "1").error, "the expression nests too deeply at column 201");
    // Prefix operators nest just as parentheses do, so they have to meet the same limit: the 201st
    // character is refused in both cases. Without it, each further level would use more of the
    // parser's stack.
    EXPECT_EQ(program.Evaluate(std::string(10000, '!') + "1").error, "the expression nests too deeply at column 201");
    // The counterpart to the two checks above: 100 levels are still accepted, so the limit does
    // not get in the way of ordinary nesting.
    EXPECT_EQ(program.Show(std::string(100, '(') + "1" + std::string(100, ')')), "1");
}

// Every expression of the tests above cut short at every length and with
// each character replaced by one that means something to the parser:
// each attempt gives a value or says why not, and never reads out of
// bounds (the sanitizer builds check that).
TEST(DamagedExpressions, AlwaysGiveAValueOrAReason) {
    FakeProgram program;
    // Chosen to cover the parts of the grammar between them: members, indexes, casts, character
    // and float constants, shifts, logic and pointer differences. Damage to each then lands in
    // different branches of the parser.
    const char* seeds[] = {
        "nodes[0].next->where.z + 1",  "*(__xdata int *)0x0206",
        "((struct point *)vp)->z",     "settings.level - 1",
        "(unsigned long)gp_code << 3", "-ratio * 2.5e1 / counter",
        "'\\x41' && !big || ~small",   "&readings[4] - &readings[1]",
        "split.half[1] % 3",           "xp[1].where",
    };
    // These are brackets, operators, quotes, the escape sign, a space and pieces of numbers, so a
    // single swap can unbalance a group, split a token or open a constant that does not end.
    const std::string replacements = "()[]*&.->0x'\\ 9u+";
    std::size_t values = 0;
    // Evaluates in work so that its locals are in reach as well. A damaged text that still has a
    // value is also formatted and expanded into children; both results are dropped, since the
    // point is to run that code on odd types and addresses.
    const auto attempt = [&](const std::string& text) {
        const Evaluation result = program.Evaluate(text, "work");
        if (result.value) {
            ++values;
            FormatValue(*result.value, program.info);
            Children(*result.value, text, program.In("work"), 0, 4);
        } else {
            EXPECT_FALSE(result.error.empty()) << text;
        }
    };
    for (const std::string seed : seeds) {
        // Runs from length 0 up to and including the full size, so both the empty text and the
        // undamaged seed are tried.
        for (std::size_t length = 0; length <= seed.size(); ++length) attempt(seed.substr(0, length));
        for (std::size_t at = 0; at < seed.size(); ++at) {
            for (const char c : replacements) {
                // A fresh copy for each attempt keeps the damage to one character at a time.
                std::string damaged = seed;
                damaged[at] = c;
                attempt(damaged);
            }
        }
    }
    // Guards against an empty success: if the evaluator refused everything with some message, the
    // checks above would all pass. With ten seeds, at least eleven attempts have to yield a value.
    EXPECT_GT(values, std::size(seeds));
}

}  // namespace
}  // namespace zelkar::debug
