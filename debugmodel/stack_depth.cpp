// Follows a function's code to a fixed point with a state per instruction:
// the bytes pushed and what is known of the registers sdcc moves SP
// through and builds jump-table addresses in.
#include "debugmodel/stack_depth.h"

#include <algorithm>
#include <array>
#include <vector>

#include "debugmodel/instruction.h"

namespace zelkar::debug {
namespace {

constexpr std::uint8_t kSp = 0x81, kDpl = 0x82, kDph = 0x83, kAcc = 0xE0;
constexpr std::uint8_t kJmpAtADptr = 0x73;

// What is known when an instruction is about to run.
struct State {
    bool known = true;  // false: the pushed count is lost
    int pushed = 0;
    std::optional<int> spInA;               // A holds SP as it was with this many bytes pushed
    std::optional<std::uint8_t> addedToA;   // the instruction before was ADD A,#n
    std::optional<std::uint16_t> tableInA;  // A was read by MOVC A,@A+PC from the table here
    std::optional<std::uint16_t> dplTable;  // DPL was read from such a table
    std::optional<std::uint16_t> dphTable;  // and DPH
    std::optional<std::uint16_t> dptr;      // set by MOV DPTR,#imm16
    // Direct bytes holding SP as it was with so many bytes pushed (sdcc's
    // _bp); unused entries stay zero so that states compare equal.
    struct SavedSp {
        std::uint8_t address = 0;
        int pushed = 0;
        bool operator==(const SavedSp&) const = default;
    };
    std::array<SavedSp, 4> saved{};
    std::uint8_t savedCount = 0;
    // What each pushed byte came from: kFrom | address, with kPrologue
    // when no other instruction ran before it; 0 when not known.
    static constexpr std::uint16_t kFrom = 0x100, kPrologue = 0x200;
    std::array<std::uint16_t, kTrackedPushes> slots{};
    bool prologue = true;

    bool operator==(const State&) const = default;

    std::optional<int> SavedAt(std::uint8_t address) const {
        for (std::uint8_t i = 0; i < savedCount; ++i) {
            if (saved[i].address == address) return saved[i].pushed;
        }
        return std::nullopt;
    }
    void Forget(std::uint8_t address) {
        for (std::uint8_t i = 0; i < savedCount; ++i) {
            if (saved[i].address != address) continue;
            saved[i] = saved[--savedCount];
            saved[savedCount] = SavedSp{};
            return;
        }
    }
    void Save(std::uint8_t address, int count) {
        Forget(address);
        if (savedCount < saved.size()) saved[savedCount++] = SavedSp{address, count};
    }
};

template <typename T>
std::optional<T> Agreed(const std::optional<T>& a, const std::optional<T>& b) {
    return a == b ? a : std::nullopt;
}

// Where two paths meet: what both agree on.
State Meet(const State& a, const State& b) {
    State met;
    if (!a.known || !b.known || a.pushed != b.pushed) {
        met.known = false;
        return met;
    }
    met.pushed = a.pushed;
    met.spInA = Agreed(a.spInA, b.spInA);
    met.addedToA = Agreed(a.addedToA, b.addedToA);
    met.tableInA = Agreed(a.tableInA, b.tableInA);
    met.dplTable = Agreed(a.dplTable, b.dplTable);
    met.dphTable = Agreed(a.dphTable, b.dphTable);
    met.dptr = Agreed(a.dptr, b.dptr);
    for (std::uint8_t i = 0; i < a.savedCount; ++i) {
        if (b.SavedAt(a.saved[i].address) == a.saved[i].pushed) met.Save(a.saved[i].address, a.saved[i].pushed);
    }
    for (std::size_t i = 0; i < met.slots.size(); ++i) met.slots[i] = a.slots[i] == b.slots[i] ? a.slots[i] : 0;
    met.prologue = a.prologue && b.prologue;
    return met;
}

// Instructions the SP sequences and jump tables have between the steps
// that are followed, and that leave A as it was.
bool KeepsA(const Instruction& in) {
    if (in.op == 0xF5) return in.b1 != kAcc;                                  // MOV dir,A
    return in.op >= 0xF6 || in.op == 0xC0 || in.op == 0x00 || in.op == 0x90;  // MOV @Ri/Rn,A; PUSH; NOP; MOV DPTR
}

// The state after the instruction, on every path out of it.
State After(const Instruction& in, const State& before) {
    State s = before;
    if (!s.known) return s;
    if (!KeepsA(in)) {
        s.spInA.reset();
        s.tableInA.reset();
    }
    s.addedToA.reset();
    const std::optional<std::uint8_t> written = in.DirectDestination();
    const bool call = in.IsCall(), incDptr = in.op == 0xA3;
    if (call || incDptr || written == kDpl || written == kDph) s.dptr.reset();
    if (call || incDptr || written == kDpl) s.dplTable.reset();
    if (call || incDptr || written == kDph) s.dphTable.reset();
    if (written && *written != kSp) s.Forget(*written);
    switch (in.op) {
        case 0xC0: ++s.pushed; break;  // PUSH dir
        case 0xD0:                     // POP dir
            --s.pushed;
            if (in.b1 == kSp) s.known = false;
            break;
        case 0x05:  // INC dir
            if (in.b1 == kSp) ++s.pushed;
            break;
        case 0x15:  // DEC dir
            if (in.b1 == kSp) --s.pushed;
            break;
        case 0xE5:  // MOV A,dir
            s.spInA = in.b1 == kSp ? std::optional<int>(before.pushed) : before.SavedAt(in.b1);
            break;
        case 0x24:  // ADD A,#imm
            s.addedToA = in.b1;
            if (before.spInA) s.spInA = *before.spInA + std::int8_t(in.b1);
            break;
        case 0x04:  // INC A
        case 0x14:  // DEC A
            if (before.spInA) s.spInA = *before.spInA + (in.op == 0x04 ? 1 : -1);
            break;
        case 0x83:  // MOVC A,@A+PC: the table starts at the next instruction plus what ADD put in A
            if (before.addedToA) s.tableInA = std::uint16_t(in.Next() + *before.addedToA);
            break;
        case 0x90: s.dptr = std::uint16_t(in.b1 << 8 | in.b2); break;  // MOV DPTR,#imm16
        case 0xF5:                                                     // MOV dir,A
            if (in.b1 == kSp) {
                if (before.spInA) {
                    s.pushed = *before.spInA;
                } else {
                    s.known = false;
                }
            } else if (in.b1 == kDpl) {
                s.dplTable = before.tableInA;
            } else if (in.b1 == kDph) {
                s.dphTable = before.tableInA;
            } else if (before.spInA) {
                s.Save(in.b1, *before.spInA);
            }
            break;
        case 0x85: {  // MOV dir,dir: source first
            const std::uint8_t from = in.b1, to = in.b2;
            const std::optional<int> value = from == kSp ? std::optional<int>(before.pushed) : before.SavedAt(from);
            if (to == kSp) {
                if (value) {
                    s.pushed = *value;
                } else {
                    s.known = false;
                }
            } else if (value) {
                s.Save(to, *value);
            }
            break;
        }
        default:
            if (written == kSp) s.known = false;
            break;
    }
    if (!s.known) return s;
    // Bytes SP moved over without a PUSH hold what was there; bytes popped are gone.
    for (int i = std::min(before.pushed, s.pushed); i < int(s.slots.size()); ++i) {
        if (i >= 0) s.slots[std::size_t(i)] = 0;
    }
    if (in.op == 0xC0 && before.pushed >= 0 && before.pushed < int(s.slots.size())) {
        s.slots[std::size_t(before.pushed)] =
            std::uint16_t(State::kFrom | in.b1 | (before.prologue ? State::kPrologue : 0));
    }
    if (in.op != 0xC0) s.prologue = false;
    return s;
}

class Follower {
public:
    Follower(std::span<const std::uint8_t> code, std::uint16_t start, std::uint16_t end)
        : code_(code), start_(start), end_(end), states_(code.size() + 1), reached_(code.size() + 1, false) {}

    void Run(std::uint16_t entry) {
        Reach(entry, State{});
        while (!pending_.empty()) {
            const std::uint16_t address = pending_.back();
            pending_.pop_back();
            Visit(address);
        }
    }

    const State* StateAt(std::uint16_t pc) const {
        const std::optional<std::size_t> at = Offset(pc);
        if (!at || !reached_[*at]) return nullptr;
        const State& state = states_[*at];
        if (!state.known || state.pushed < 0) return nullptr;
        return &state;
    }

private:
    // States are kept up to just past the last byte: where a call that ends
    // the code returns to.
    std::optional<std::size_t> Offset(std::uint16_t address) const {
        if (address < start_) return std::nullopt;
        const std::size_t offset = std::size_t(address - start_);
        if (offset > code_.size()) return std::nullopt;
        return offset;
    }
    bool Inside(std::uint16_t address) const { return address >= start_ && address <= end_; }

    void Reach(std::uint16_t address, const State& state) {
        const std::optional<std::size_t> at = Offset(address);
        if (!at) return;
        if (!reached_[*at]) {
            reached_[*at] = true;
            states_[*at] = state;
        } else {
            const State met = Meet(states_[*at], state);
            if (met == states_[*at]) return;
            states_[*at] = met;
        }
        if (Inside(address)) pending_.push_back(address);
    }

    void Visit(std::uint16_t address) {
        const std::size_t at = *Offset(address);
        const Instruction in = Decode(code_.subspan(at), address);
        const State& before = states_[at];
        const State after = After(in, before);
        if (in.IsReturn()) return;
        if (in.op == kJmpAtADptr) {
            for (const std::uint16_t target : JumpTableTargets(before)) Reach(target, after);
            return;
        }
        if (in.IsJump()) {
            if (Inside(in.Target())) Reach(in.Target(), after);
            return;
        }
        if (in.IsBranch() && Inside(in.Target())) Reach(in.Target(), after);
        if (in.IsCall() && in.Target() != start_ && Inside(in.Target())) {
            State called = after;
            called.pushed += 2;  // the return address
            Reach(in.Target(), called);
        }
        Reach(in.Next(), after);
    }

    std::vector<std::uint16_t> JumpTableTargets(const State& state) const {
        std::vector<std::uint16_t> targets;
        if (!state.known) return targets;
        if (state.dplTable && state.dphTable) {
            // Low bytes, then as many high bytes right after them.
            const std::uint16_t low = *state.dplTable, high = *state.dphTable;
            const std::optional<std::size_t> lowAt = Offset(low), highAt = Offset(high);
            if (!lowAt || !highAt || high <= low) return targets;
            const std::size_t count = std::size_t(high - low);
            if (count > 256 || *highAt + count > code_.size()) return targets;
            for (std::size_t i = 0; i < count; ++i) {
                targets.push_back(std::uint16_t(code_[*lowAt + i] | code_[*highAt + i] << 8));
            }
        } else if (state.dptr) {
            // A table of jumps, as long as jumps follow one another.
            std::uint16_t at = *state.dptr;
            while (Inside(at) && targets.size() < 256) {
                const Instruction jump = Decode(code_.subspan(*Offset(at)), at);
                if (!jump.IsJump()) break;
                targets.push_back(at);
                at = jump.Next();
            }
        }
        std::erase_if(targets, [&](std::uint16_t target) { return !Inside(target); });
        return targets;
    }

    std::span<const std::uint8_t> code_;
    std::uint16_t start_, end_;
    std::vector<State> states_;
    std::vector<bool> reached_;
    std::vector<std::uint16_t> pending_;
};

}  // namespace

std::optional<unsigned> PushedAt(std::span<const std::uint8_t> code, std::uint16_t start, std::uint16_t end,
                                 std::uint16_t pc) {
    if (end < start || code.size() < std::size_t(end - start) + 1) return std::nullopt;
    Follower follower(code, start, end);
    follower.Run(start);
    const State* state = follower.StateAt(pc);
    if (!state) return std::nullopt;
    return unsigned(state->pushed);
}

std::optional<std::vector<PushedByte>> PushedBytesAt(std::span<const std::uint8_t> code, std::uint16_t start,
                                                     std::uint16_t end, std::uint16_t pc,
                                                     std::optional<std::uint16_t> entry) {
    if (end < start || code.size() < std::size_t(end - start) + 1) return std::nullopt;
    if (entry && (*entry < start || *entry > end)) return std::nullopt;
    Follower follower(code, start, end);
    follower.Run(entry.value_or(start));
    const State* state = follower.StateAt(pc);
    if (!state) return std::nullopt;
    std::vector<PushedByte> bytes(std::size_t(state->pushed));
    for (std::size_t i = 0; i < bytes.size() && i < state->slots.size(); ++i) {
        const std::uint16_t slot = state->slots[i];
        if ((slot & State::kFrom) == 0) continue;
        bytes[i].from = std::uint8_t(slot & 0xFF);
        bytes[i].prologue = (slot & State::kPrologue) != 0;
    }
    return bytes;
}

}  // namespace zelkar::debug
