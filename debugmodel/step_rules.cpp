/*
 * Reasons about where decoded instructions can lead: EnteredInterrupt checks the PC against the
 * successors of one executed instruction, while BodyStart and LineNeverEnds read code from the
 * target and combine it with the debug info's line records. When code cannot be read or followed,
 * BodyStart falls back to the function's start and LineNeverEnds to false.
 */
#include "debugmodel/step_rules.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace zelkar::debug {
namespace {

constexpr std::uint8_t kJumpIndirect = 0x73;  // JMP @A+DPTR
constexpr std::uint16_t kFirstVector = 0x0003;
constexpr std::uint16_t kLastVector = 0x0083;  // vector 16, past every 8051 variant's sources
// A line's loop is a few instructions; more than this is not looked at.
constexpr std::size_t kMostInstructionsOfALine = 256;

// Matches 0x0003, 0x000B, 0x0013 and so on up to 0x0083, which is 0x0003 + 16 * 8.
bool IsVector(std::uint16_t pc) { return pc >= kFirstVector && pc <= kLastVector && (pc - kFirstVector) % 8 == 0; }

std::optional<Instruction> ReadInstruction(TargetView& target, std::uint16_t address) {
    std::array<std::uint8_t, 3> bytes{};
    // At 0xFFFE only 2 bytes remain in code space; the third stays zero for the decoder.
    const std::size_t count = std::min<std::size_t>(bytes.size(), 0x10000u - address);
    if (!target.Read(tool::Space::Code, address, bytes.data(), count)) return std::nullopt;
    return Decode(bytes, address);
}

bool SameLine(const tool::SourceLine* a, const tool::SourceLine& b) {
    return a != nullptr && a->line == b.line && a->file == b.file;
}

}  // namespace

bool EnteredInterrupt(const Instruction& executed, std::uint16_t pc) {
    if (!IsVector(pc)) return false;
    // Returns and JMP @A+DPTR may go anywhere, but never to a vector in
    // code a compiler writes.
    if (executed.IsReturn() || executed.op == kJumpIndirect) return true;
    if (executed.IsJump() || executed.IsCall()) return pc != executed.Target();
    // A PC equal to either successor counts as the branch's own doing, even if that address is a
    // vector.
    if (executed.IsBranch()) return pc != executed.Target() && pc != executed.Next();
    return pc != executed.Next();
}

std::uint16_t BodyStart(TargetView& target, const tool::DebugInfo& info, const tool::Function& function) {
    if (!function.start) return 0;
    const auto start = static_cast<std::uint16_t>(*function.start);
    const std::uint32_t last = function.end.value_or(*function.start);
    std::optional<unsigned> header;
    bool severalAtStart = false;
    std::optional<std::uint32_t> body;
    for (const tool::SourceLine& record : info.Lines()) {
        if (record.address != start) continue;
        if (header && *header != record.line) severalAtStart = true;
        header = record.line;
    }
    // Header and first statement at one address: no prologue to pass.
    if (!header || severalAtStart) return start;
    for (const tool::SourceLine& record : info.Lines()) {
        if (record.address <= start || record.address > last || record.line == *header) continue;
        // Keeps the lowest address, so the records need not be sorted.
        if (!body || record.address < *body) body = record.address;
    }
    if (!body) return start;
    // The prologue must run into the body: no call, return or jump out.
    for (std::uint32_t at = start; at < *body;) {
        const std::optional<Instruction> instruction = ReadInstruction(target, static_cast<std::uint16_t>(at));
        if (!instruction || instruction->IsCall() || instruction->IsReturn() || instruction->op == kJumpIndirect) {
            return start;
        }
        // A target equal to the body is allowed, as is a jump back within the prologue.
        if ((instruction->IsJump() || instruction->IsBranch()) &&
            (instruction->Target() < start || instruction->Target() > *body)) {
            return start;
        }
        at += instruction->length;
        // Stepping past the body means it is not on an instruction boundary: with the body at
        // 0x0105, a 3-byte instruction at 0x0103 ends at 0x0106.
        if (at > *body) return start;
    }
    return static_cast<std::uint16_t>(*body);
}

bool LineNeverEnds(TargetView& target, const tool::DebugInfo& info, std::uint16_t pc) {
    const tool::SourceLine* line = info.LineAt(pc);
    if (line == nullptr || info.FunctionAt(pc) == nullptr) return false;
    // Worklist of addresses still to visit. An address enters seen when it is queued, so loops are
    // visited once and the search terminates.
    std::vector<std::uint16_t> pending{pc};
    std::set<std::uint16_t> seen{pc};
    while (!pending.empty()) {
        const std::uint16_t address = pending.back();
        pending.pop_back();
        // An address without a line record counts as having left the line.
        if (!SameLine(info.LineAt(address), *line)) return false;
        const std::optional<Instruction> instruction = ReadInstruction(target, address);
        if (!instruction || instruction->IsCall() || instruction->IsReturn() || instruction->op == kJumpIndirect) {
            return false;
        }
        std::vector<std::uint16_t> next;
        if (instruction->IsJump()) {
            next = {instruction->Target()};
        } else if (instruction->IsBranch()) {
            next = {instruction->Target(), instruction->Next()};
        } else {
            next = {instruction->Next()};
        }
        for (const std::uint16_t to : next) {
            if (seen.insert(to).second) pending.push_back(to);
        }
        // Giving up on a long line answers false, the same as finding a way out.
        if (seen.size() > kMostInstructionsOfALine) return false;
    }
    return true;
}

}  // namespace zelkar::debug
