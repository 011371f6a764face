// The children a debug adapter shows when a value is expanded: members,
// elements a page at a time, what a pointer points at; each with an
// expression that evaluates to the same value.
#include "debugmodel/value_children.h"

#include <gtest/gtest.h>

#include "tests/native/debugmodel/fake_program.h"

namespace zelkar::debug {
namespace {

using testing::FakeProgram;

// Expands values of a fake program into their children and compares the name, expression and text
// of each with literal lists. Expand evaluates the parent, asks Children for one page of it and
// evaluates each child's expression again by itself, so an expression that does not lead back to
// its value fails in whichever test expanded it. The last two tests call Children directly, to
// check that it agrees with ChildCount and that a child can be a parent in turn.
struct Shown {
    std::string name, expression, text;
    bool operator==(const Shown&) const = default;
};

// gtest finds this by argument-dependent lookup and uses it to print both lists when a comparison
// fails; without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.name << ", " << s.expression << ", " << s.text << "}";
}

// The children of expression as name, expression and value (or error);
// each child's expression must evaluate to the child's value.
std::vector<Shown> Expand(FakeProgram& program, const std::string& expression, std::size_t first = 0,
                          std::size_t count = std::numeric_limits<std::size_t>::max()) {
    const Evaluation parent = program.Evaluate(expression);
    EXPECT_TRUE(parent.value) << expression << ": " << parent.error;
    std::vector<Shown> shown;
    // EXPECT_TRUE only records the failure, and ASSERT_TRUE cannot be used in a function that
    // returns a value, so this return keeps the loop from dereferencing a missing value.
    if (!parent.value) return shown;
    for (const Child& child : Children(*parent.value, expression, program.In(""), first, count)) {
        const std::string text =
            child.value.value ? FormatValue(*child.value.value, program.info) : "error: " + child.value.error;
        // Holds for unreadable children too: Show must then give the same "error: " text.
        EXPECT_EQ(program.Show(child.expression), text) << child.expression << " evaluated by itself";
        shown.push_back({child.name, child.expression, text});
    }
    return shown;
}

TEST(ValueChildren, OfAStructAreItsMembers) {
    FakeProgram program;
    EXPECT_EQ(Expand(program, "origin"),
              (std::vector<Shown>{{"x", "origin.x", "-2"}, {"y", "origin.y", "9"}, {"z", "origin.z", "70000"}}));
    EXPECT_EQ(Expand(program, "settings"), (std::vector<Shown>{{"mode", "settings.mode", "5"},
                                                               {"count", "settings.count", "17"},
                                                               {"level", "settings.level", "-3"}}));
    // The arrow is a postfix operator like the dot, so ".x" can be appended without parentheses.
    EXPECT_EQ(Expand(program, "xp->where"),
              (std::vector<Shown>{{"x", "xp->where.x", "5"}, {"y", "xp->where.y", "6"}, {"z", "xp->where.z", "7"}}));
}

TEST(ValueChildren, OfAnArrayComeAPageAtATime) {
    FakeProgram program;
    EXPECT_EQ(Expand(program, "readings", 1, 2),
              (std::vector<Shown>{{"[1]", "readings[1]", "-20"}, {"[2]", "readings[2]", "30"}}));
    // With the count left at its default the page runs to the end: of five elements, 3 and 4
    // remain. Names keep the index in the array, not the position in the page.
    EXPECT_EQ(Expand(program, "readings", 3),
              (std::vector<Shown>{{"[3]", "readings[3]", "-40"}, {"[4]", "readings[4]", "50"}}));
    // A page that starts just past the last element is empty, not an error.
    EXPECT_TRUE(Expand(program, "readings", 5).empty());
    EXPECT_EQ(
        Expand(program, "nodes", 1, 1),
        (std::vector<Shown>{{"[1]", "nodes[1]", "{id = 2, next = 0x0000 (xdata), where = {x = -1, y = 0, z = 100}}"}}));
    // The bytes are 0x34 and 0x12. 52 is the code of '4' and is shown with it; 18 is a control
    // character and appears as a number only.
    EXPECT_EQ(Expand(program, "split.half"),
              (std::vector<Shown>{{"[0]", "split.half[0]", "52 '4'"}, {"[1]", "split.half[1]", "18"}}));
}

TEST(ValueChildren, OfAPointerIsWhatItPointsAt) {
    FakeProgram program;
    EXPECT_EQ(Expand(program, "gp_xdata"), (std::vector<Shown>{{"*gp_xdata", "*gp_xdata", "30"}}));
    EXPECT_EQ(Expand(program, "nodes[0].next"),
              (std::vector<Shown>{{"*nodes[0].next", "*nodes[0].next",
                                   "{id = 2, next = 0x0000 (xdata), where = {x = -1, y = 0, z = 100}}"}}));
    // An expression with operators is put in parentheses first.
    EXPECT_EQ(Expand(program, "gp_xdata + 1"), (std::vector<Shown>{{"*(gp_xdata + 1)", "*(gp_xdata + 1)", "-40"}}));
    // An int takes two bytes, and the second would lie beyond the 16-bit address range. The child
    // is still listed, with the error in place of a value.
    EXPECT_EQ(Expand(program, "(__xdata int *)0xFFFF"),
              (std::vector<Shown>{{"*((__xdata int *)0xFFFF)", "*((__xdata int *)0xFFFF)",
                                   "error: cannot read 2 bytes of xdata 0xFFFF: the target did not deliver it"}}));
}

TEST(ValueChildren, CountsWhatCanBeExpanded) {
    FakeProgram program;
    // A pointer to a whole array counts one child, as &table does; only dereferencing it, as in
    // *&table, gives the four elements.
    const std::pair<const char*, std::size_t> cases[] = {
        {"origin", 3}, {"readings", 5}, {"nodes", 2},  {"nodes[0]", 3}, {"xp", 1},       {"gp_code", 1},
        {"vp", 0},     {"fp", 0},       {"main", 0},   {"counter", 0},  {"ratio", 0},    {"P1_2", 0},
        {"1 + 2", 0},  {"&origin", 1},  {"&table", 1}, {"*&table", 4},  {"settings", 3},
    };
    for (const auto& [expression, count] : cases) {
        const Evaluation result = program.Evaluate(expression);
        ASSERT_TRUE(result.value) << expression << ": " << result.error;
        EXPECT_EQ(ChildCount(*result.value, program.info), count) << expression;
        // Called without a page, Children must return exactly as many as ChildCount promises.
        EXPECT_EQ(Children(*result.value, expression, program.In("")).size(), count) << expression;
    }
}

// A child's children: expanding goes on down the tree.
TEST(ValueChildren, ExpandFurther) {
    FakeProgram program;
    const Evaluation list = program.Evaluate("xp");
    ASSERT_TRUE(list.value) << list.error;
    const std::vector<Child> pointee = Children(*list.value, "xp", program.In(""));
    ASSERT_EQ(pointee.size(), 1u);
    ASSERT_TRUE(pointee[0].value.value) << pointee[0].value.error;
    // The child's own expression becomes the parent's here, so the text grows by one step at each
    // level: xp, *xp, (*xp).next, *(*xp).next. The dot binds tighter than the star, which is why
    // *xp needs parentheses before .next and the last step needs none.
    const std::vector<Child> members = Children(*pointee[0].value.value, pointee[0].expression, program.In(""));
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[1].expression, "(*xp).next");
    const std::vector<Child> next = Children(*members[1].value.value, members[1].expression, program.In(""));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].expression, "*(*xp).next");
    ASSERT_TRUE(next[0].value.value) << next[0].value.error;
    EXPECT_EQ(DescribeLocation(next[0].value.value->location), "xdata 0x030A");
    // The test adds the parentheses itself, since in *(*xp).next.id the star would apply to id.
    EXPECT_EQ(program.Show("(" + next[0].expression + ").id"), "2");
}

}  // namespace
}  // namespace zelkar::debug
