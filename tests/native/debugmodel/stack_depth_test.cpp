// What a function has pushed at an address of its code, on hand-assembled
// code in the shapes sdcc 4.2 emits (and a few it must not be fooled by).
#include "debugmodel/stack_depth.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/native/debugmodel/code_builder.h"

namespace zelkar::debug {
namespace {

using testing::CodeBuilder;

constexpr std::uint8_t kPushAcc[] = {0xC0, 0xE0}, kPopAcc[] = {0xD0, 0xE0};
constexpr std::uint8_t kRet = 0x22, kReti = 0x32, kNop = 0x00;
constexpr std::uint8_t kSjmp = 0x80, kJz = 0x60, kJbc = 0x10, kLcall = 0x12, kLjmp = 0x02, kMovDptr = 0x90;
constexpr std::uint8_t kAcall = 0x11;
constexpr std::uint8_t kBp = 0x10;  // where sdcc's _bp would live

struct Query {
    const char* label;
    std::optional<unsigned> pushed;
};

struct Case {
    const char* name;
    std::function<void(CodeBuilder&)> build;  // must define "end" at the last instruction
    std::vector<Query> queries;
    std::uint16_t start = 0x0100;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PushedAtLabel : public ::testing::TestWithParam<Case> {};

TEST_P(PushedAtLabel, CountsWhatRanOnTheWayThere) {
    CodeBuilder code(GetParam().start);
    GetParam().build(code);
    std::vector<std::uint8_t> bytes = code.Finish();
    const std::uint16_t end = code.At("end");
    bytes.resize(std::size_t(end - code.Start()) + 3, 0xFF);
    for (const Query& query : GetParam().queries) {
        EXPECT_EQ(PushedAt(bytes, code.Start(), end, code.At(query.label)), query.pushed) << query.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PushedAtLabel,
    ::testing::Values(
        Case{"InterruptPrologueAndEpilogue",
             [](CodeBuilder& c) {
                 c.Label("entry").Bytes({0xC0, 0xE0, 0xC0, 0xF0}).Label("two");  // PUSH ACC ; PUSH B
                 c.Bytes({0xC0, 0x07, 0xC0, 0xD0}).Label("four");                // PUSH 07 ; PUSH PSW
                 c.Bytes({0x75, 0xD0, 0x08}).Label("bank1");                     // MOV PSW,#08
                 c.Long(kLcall, "entry").Label("called");  // a call to its own start is not followed into it
                 c.Bytes({0xD0, 0xD0}).Label("three").Bytes({0xD0, 0x07, 0xD0, 0xF0, 0xD0, 0xE0});
                 c.Label("end").Bytes({kReti});
             },
             {{"entry", 0}, {"two", 2}, {"four", 4}, {"bank1", 4}, {"called", 4}, {"three", 3}, {"end", 0}}},
        Case{"RegistersSavedAroundACall",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07, 0xC0, 0x06}).Bytes({kLcall, 0x12, 0x34}).Label("back");  // PUSH AR7 ; PUSH AR6
                 c.Bytes({0xD0, 0x06}).Label("one").Bytes({0xD0, 0x07}).Label("end").Bytes({kRet});
             },
             {{"back", 2}, {"one", 1}, {"end", 0}}},
        Case{
            "ReentrantFrameThroughBp",
            [](CodeBuilder& c) {
                c.Bytes({0xC0, kBp}).Label("saved");                       // PUSH _bp
                c.Bytes({0xE5, 0x81, 0xF5, kBp, 0x24, 0x04, 0xF5, 0x81});  // MOV A,SP ; MOV _bp,A ; ADD A,#4 ; MOV SP,A
                c.Label("locals").Bytes({0xC0, 0x05, kLcall, 0x12, 0x34});    // PUSH AR5 ; LCALL
                c.Label("back").Bytes({0x15, 0x81, 0x05, 0x81, 0x15, 0x81});  // DEC SP ; INC SP ; DEC SP
                c.Label("freed").Bytes({0x85, kBp, 0x81}).Label("unwound");   // MOV SP,_bp
                c.Bytes({0xD0, kBp}).Label("end").Bytes({kRet});              // POP _bp
            },
            {{"saved", 1}, {"locals", 5}, {"back", 6}, {"freed", 5}, {"unwound", 1}, {"end", 0}}},
        Case{"BpTakenStraightFromSpAndArgumentsDroppedThroughA",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, kBp, 0x85, 0x81, kBp}).Label("framed");  // PUSH _bp ; MOV _bp,SP
                 c.Bytes({0xC0, 0x07, 0xC0, 0x06, 0xC0, 0x05, kLcall, 0x12, 0x34}).Label("back");
                 c.Bytes({0xE5, 0x81, 0x24, 0xFD, 0xF5, 0x81}).Label("dropped");  // MOV A,SP ; ADD A,#-3 ; MOV SP,A
                 c.Bytes({0xE5, 0x81, 0x04, 0x14, 0x14, 0x04, 0xF5, 0x81}).Label("same");  // +1 -1 -1 +1
                 c.Bytes({0xD0, kBp}).Label("end").Bytes({kRet});
             },
             {{"framed", 1}, {"back", 4}, {"dropped", 1}, {"same", 1}, {"end", 0}}},
        Case{"CriticalBranchesMeetAgreeing",
             [](CodeBuilder& c) {
                 c.Bytes({0xD3}).Relative(kJbc, 0xAF, "in").Bytes({0xC3});  // SETB C ; JBC EA,in ; CLR C
                 c.Label("in").Bytes({0xC0, 0xD0}).Label("pushed");         // PUSH PSW
                 c.Bytes({0xD0, 0xD0, 0x92, 0xAF}).Label("end").Bytes({kRet});
             },
             {{"in", 0}, {"pushed", 1}, {"end", 0}}},
        Case{"BranchesMeetingWithDifferentCountsAreNotTrusted",
             [](CodeBuilder& c) {
                 c.Relative(kJz, "join").Bytes({kPushAcc[0], kPushAcc[1]}).Label("pushed").Bytes({kNop});
                 c.Label("join").Bytes({kNop}).Label("after").Bytes({kNop});
                 c.Label("end").Bytes({kRet});
             },
             {{"pushed", 1}, {"join", std::nullopt}, {"after", std::nullopt}, {"end", std::nullopt}}},
        Case{"SpGivenAConstantIsNotFollowed",
             [](CodeBuilder& c) {
                 c.Label("before").Bytes({0x75, 0x81, 0x40}).Label("after").Bytes({kNop});  // MOV SP,#40
                 c.Label("end").Bytes({kRet});
             },
             {{"before", 0}, {"after", std::nullopt}, {"end", std::nullopt}}},
        Case{"SpFromAThatHoldsNoSpIsNotFollowed",
             [](CodeBuilder& c) {
                 c.Bytes({0xE5, 0x81, 0xE5, 0x30}).Label("reloaded");  // MOV A,SP ; MOV A,30H
                 c.Bytes({0xF5, 0x81}).Label("end").Bytes({kRet});     // MOV SP,A
             },
             {{"reloaded", 0}, {"end", std::nullopt}}},
        Case{"SpFromAByteThatHoldsNoSpIsNotFollowed",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, kBp, 0x85, 0x81, kBp}).Label("framed");  // PUSH _bp ; MOV _bp,SP
                 c.Bytes({0x75, kBp, 0x00}).Label("overwritten");        // MOV _bp,#0
                 c.Bytes({0x85, kBp, 0x81}).Label("end").Bytes({kRet});  // MOV SP,_bp
             },
             {{"framed", 1}, {"overwritten", 1}, {"end", std::nullopt}}},
        Case{"CallThroughAPointerPushesTheTargetAndReturnsIntoIt",
             [](CodeBuilder& c) {
                 c.Long(kLcall, "thunk").Label("back").Relative(kSjmp, "end");
                 c.Label("thunk").Bytes({0xC0, 0x30}).Label("half").Bytes({0xC0, 0x31});  // PUSH 30 ; PUSH 31
                 c.Label("both").Bytes({0x8F, 0x82, kRet});                               // MOV DPL,R7 ; RET
                 c.Label("end").Bytes({kRet});
             },
             {{"back", 0}, {"thunk", 2}, {"half", 3}, {"both", 4}, {"end", 0}}},
        Case{"ThunkReachedByAcall",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07}).Page(kAcall, "thunk").Label("back").Relative(kSjmp, "end");
                 c.Label("thunk").Bytes({0xC0, 0x30, 0xC0, 0x31}).Label("both").Bytes({kRet});
                 c.Label("end").Bytes({0xD0, 0x07, kRet});
             },
             {{"back", 1}, {"thunk", 3}, {"both", 5}}},
        Case{"JumpTableOfSjmps",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07, 0xEF, 0x2F}).Long(kMovDptr, "table").Bytes({0x73});  // PUSH AR7 ; ... JMP @A+DPTR
                 c.Label("table").Relative(kSjmp, "one").Relative(kSjmp, "two").Relative(kSjmp, "three");
                 c.Label("one").Bytes({0xC0, 0x06, kLcall, 0x12, 0x34}).Label("oneBack");
                 c.Bytes({0xD0, 0x06}).Relative(kSjmp, "out");
                 c.Label("two").Bytes({0xC0, 0x05, 0xC0, 0x06, kLcall, 0x12, 0x34}).Label("twoBack");
                 c.Bytes({0xD0, 0x06, 0xD0, 0x05}).Relative(kSjmp, "out");
                 c.Label("three").Bytes({kNop});
                 c.Label("out").Bytes({0xD0, 0x07}).Label("end").Bytes({kRet});
             },
             {{"table", 1}, {"oneBack", 2}, {"twoBack", 3}, {"three", 1}, {"out", 1}, {"end", 0}}},
        // sdcc's jump table for many cases: DPL and DPH read by MOVC from a
        // low-byte and a high-byte table placed in the code. The case at
        // 0x01C0 makes a low byte that reads as PUSH if taken for code.
        Case{"JumpTableOfMovcBytes",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07, 0xEF}).AddTableOffset("low").Bytes({0x83, 0xF5, 0x82});  // MOVC ; MOV DPL,A
                 c.Bytes({0xEF}).AddTableOffset("high").Bytes(
                     {0x83, 0xF5, 0x83, 0xE4, 0x73});  // MOV DPH,A ; CLR A ; JMP
                 c.Label("low").LowByte("one").LowByte("two").LowByte("three");
                 c.Label("high").HighByte("one").HighByte("two").HighByte("three");
                 c.Label("one").Bytes({0xC0, 0x06, kLcall, 0x12, 0x34}).Label("oneBack");
                 c.Bytes({0xD0, 0x06}).Long(kLjmp, "out");
                 while (c.Here() < 0x01C0) c.Bytes({kNop});
                 c.Label("two").Bytes({0xC0, 0x05, 0xC0, 0x06, kLcall, 0x12, 0x34}).Label("twoBack");
                 c.Bytes({0xD0, 0x06, 0xD0, 0x05}).Relative(kSjmp, "out");
                 c.Label("three").Bytes({kNop});
                 c.Label("out").Bytes({0xD0, 0x07}).Label("end").Bytes({kRet});
             },
             {{"oneBack", 2}, {"twoBack", 3}, {"three", 1}, {"out", 1}, {"end", 0}}},
        Case{"JumpThroughAnUnknownTableEndsThePath",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07, 0x8E, 0x82, 0x8F, 0x83, 0xE4, 0x73});  // MOV DPL,R6 ; MOV DPH,R7 ; JMP
                 c.Label("case").Bytes({kNop}).Label("end").Bytes({0xD0, 0x07, kRet});
             },
             {{"case", std::nullopt}}},
        Case{"ACallAtTheEndReturnsJustPastIt",
             [](CodeBuilder& c) {
                 c.Bytes({0xC0, 0x07}).Label("end").Bytes({kLcall, 0x12, 0x34}).Label("past");
             },
             {{"end", 1}, {"past", 1}}},
        Case{"AnAddressNoPathReaches",
             [](CodeBuilder& c) {
                 c.Relative(kSjmp, "end").Label("skipped").Bytes({kPopAcc[0], kPopAcc[1]});
                 c.Label("end").Bytes({kRet});
             },
             {{"skipped", std::nullopt}, {"end", 0}}}));

}  // namespace
}  // namespace zelkar::debug
