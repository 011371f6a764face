// Memory: reads of every space, writes of code memory, disassembly.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "dap/memory_reference.h"
#include "dap/request_arguments.h"
#include "sim8051/disassemble.h"
#include "sim8051/opcode_table.h"

namespace zelkar::dap {

using namespace detail;

std::optional<MemoryReference> Adapter::ReferenceOf(const Json& request) {
    const auto reference = ParseMemoryReference(StringField(ArgumentsOf(request), "memoryReference"));
    if (!reference) {
        Refuse(request, "a memory reference is an address such as 0x0100, with its space for data: xdata:0x0100");
    }
    return reference;
}

namespace {

// Offsets and counts past this reach beyond every space from any address
// in it; clipped to it, the sums below cannot overflow.
constexpr long long kBeyondAnySpace = 1LL << 32;

long long Clipped(long long value) { return std::clamp(value, -kBeyondAnySpace, kBeyondAnySpace); }

long long AnyInteger(const Json& arguments, const char* name, std::optional<long long> fallback = std::nullopt) {
    return IntegerField(arguments, name, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                        fallback);
}

}  // namespace

void Adapter::WriteMemory(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = ArgumentsOf(request);
    const auto reference = ReferenceOf(request);
    if (!reference) return;
    const auto bytes = FromBase64(StringField(arguments, "data"));
    if (!bytes) {
        Refuse(request, "the data is not base64 (four characters for every three bytes, padded with =)");
        return;
    }
    const long long start = static_cast<long long>(reference->address) + Clipped(AnyInteger(arguments, "offset", 0));
    if (bytes->empty()) {
        Respond(request, {{"bytesWritten", 0}});  // nothing asked, nothing to write
        return;
    }
    if (start < static_cast<long long>(reference->space.first) ||
        start + static_cast<long long>(bytes->size()) > static_cast<long long>(reference->space.last) + 1) {
        Refuse(request, "the bytes do not fit in " + std::string(reference->space.name));
        return;
    }
    if (!session_->Write(tool::DriverAddress(reference->space, static_cast<std::uint32_t>(start)), *bytes)) {
        Refuse(request, reference->IsCode() ? "the probe did not write the code"
                                            : "This probe cannot write data memory or registers: it writes code "
                                              "memory only.");
        return;
    }
    Respond(request, {{"bytesWritten", bytes->size()}});
}

void Adapter::ReadMemory(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = ArgumentsOf(request);
    const auto reference = ReferenceOf(request);
    if (!reference) return;
    const long long offset = Clipped(AnyInteger(arguments, "offset", 0));
    const long long count = IntegerField(arguments, "count", 0, std::numeric_limits<long long>::max());
    const long long start = static_cast<long long>(reference->address) + offset;
    const long long end =
        std::min<long long>(start + Clipped(count), static_cast<long long>(reference->space.last) + 1);
    Json body{{"address", FormatMemoryReference({reference->space, static_cast<std::uint32_t>(std::max(0LL, start))})}};
    if (start < static_cast<long long>(reference->space.first) || count <= 0 || end <= start) {
        body["unreadableBytes"] = count;
        Respond(request, body);
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!session_->Read(tool::DriverAddress(reference->space, static_cast<std::uint32_t>(start)),
                        static_cast<std::uint32_t>(end - start), bytes)) {
        Refuse(request, "the probe did not answer the read");
        return;
    }
    body["data"] = Base64(bytes);
    if (end - start < count) body["unreadableBytes"] = count - (end - start);
    Respond(request, body);
}

namespace {

// Code memory as a disassembly walks it, read in blocks: one probe read
// per 256 bytes instead of one per instruction.
class CodeBlocks {
public:
    explicit CodeBlocks(tool::DebugSession& session) : session_(session) {}
    // The instruction's three bytes at `address` (0 past the end of code);
    // false when the probe did not answer.
    bool At(long long address, std::uint8_t (&bytes)[3]) {
        for (int i = 0; i < 3; ++i) {
            bytes[i] = 0;
            const long long at = address + i;
            if (at < 0 || at > 0xFFFF) continue;
            const auto block = static_cast<std::uint32_t>(at) & ~0xFFu;
            auto found = blocks_.find(block);
            if (found == blocks_.end()) {
                std::vector<std::uint8_t> read;
                const std::uint32_t size = std::min<std::uint32_t>(256, 0x10000 - block);
                if (!session_.Read(CodeAddress(block), size, read) || read.size() != size) return false;
                found = blocks_.emplace(block, std::move(read)).first;
            }
            bytes[i] = found->second[static_cast<std::size_t>(at - block)];
        }
        return true;
    }

private:
    tool::DebugSession& session_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> blocks_;
};

}  // namespace

namespace {

// Where the entries of a disassembly stand: code memory decoded
// instruction by instruction, and one entry per byte of padding before 0
// and past the end of code memory. 8051 code has no marks between
// instructions, so decoding starts at addresses known to begin one (the
// reset vector, functions, line records, the reference itself); an
// instruction that would run over such an address is shown as a data byte
// instead, so every walk meets them all.
class InstructionWalk {
public:
    InstructionWalk(CodeBlocks& code, std::vector<long long> starts) : code_(code), starts_(std::move(starts)) {
        starts_.push_back(0);
        starts_.push_back(kCodeEnd);
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }
    static bool InCode(long long at) { return at >= 0 && at < kCodeEnd; }
    // The entry after the one at `at`; nullopt when the probe did not
    // answer.
    std::optional<long long> Next(long long at) {
        if (!InCode(at)) return at + 1;
        std::uint8_t bytes[3];
        if (!code_.At(at, bytes)) return std::nullopt;
        const long long next = at + sim8051::kOpcodes[bytes[0]].length;
        return next > NextStart(at) ? at + 1 : next;
    }
    // Whether the entry at `at` is a data byte rather than an instruction.
    bool IsDataByte(long long at, const std::uint8_t (&bytes)[3]) const {
        return at + sim8051::kOpcodes[bytes[0]].length > NextStart(at);
    }
    // The `count` entries before `at`, the nearest last; nullopt when the
    // probe did not answer.
    std::optional<std::vector<long long>> Before(long long at, long long count) {
        std::vector<long long> entries;  // nearest first
        const auto enough = [&] { return static_cast<long long>(entries.size()) >= count; };
        long long end = at;
        for (; end > kCodeEnd && !enough(); --end) entries.push_back(end - 1);
        // From the nearest known start before `end` on, then from the one
        // before it, until enough entries are found.
        while (!enough() && end > 0) {
            const long long from = *std::prev(std::lower_bound(starts_.begin(), starts_.end(), end));
            std::vector<long long> run;
            for (long long entry = from; entry < end;) {
                run.push_back(entry);
                const auto next = Next(entry);
                if (!next) return std::nullopt;
                entry = *next;
            }
            for (auto entry = run.rbegin(); entry != run.rend() && !enough(); ++entry) entries.push_back(*entry);
            end = from;
        }
        for (long long pad = std::min(end, 0LL) - 1; !enough(); --pad) entries.push_back(pad);
        std::reverse(entries.begin(), entries.end());
        return entries;
    }

private:
    static constexpr long long kCodeEnd = 0x10000;
    long long NextStart(long long at) const { return *std::upper_bound(starts_.begin(), starts_.end(), at); }

    CodeBlocks& code_;
    std::vector<long long> starts_;
};

// An entry's address: past the end of code memory it goes on counting, and
// before 0 it is negative, so no two entries share one. A negative one is
// written in decimal ("-3"): the protocol reads an address without 0x as
// decimal, and VS Code's Disassembly view drops an entry whose address
// JavaScript's BigInt cannot read ("-0x0003"), which shifted the row it
// centres on by as many entries as it dropped.
std::string EntryAddress(long long at) {
    if (at >= 0 && at <= 0xFFFF) return Hex4(static_cast<unsigned>(at));
    if (at < 0) return std::to_string(at);
    // Clipped requests keep the padding within a few times code memory's size.
    char text[24];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(at));
    return text;
}

}  // namespace

void Adapter::Disassemble(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = ArgumentsOf(request);
    const auto reference = ParseMemoryReference(StringField(arguments, "memoryReference"));
    if (!reference || !reference->IsCode()) {
        Refuse(request, "disassembly starts at a code address such as 0x0040");
        return;
    }
    // Every instruction takes at least a byte: code memory holds no more
    // instructions than bytes, and offsets beyond its size reach only the
    // padding, so both are clipped to it.
    const long long codeSize = static_cast<long long>(reference->space.last) + 1;
    const auto clip = [codeSize](long long value) { return std::clamp(value, -codeSize, codeSize); };
    const long long start = static_cast<long long>(reference->address) + clip(AnyInteger(arguments, "offset", 0));
    const long long skip = clip(AnyInteger(arguments, "instructionOffset", 0));
    const long long count =
        std::min(IntegerField(arguments, "instructionCount", 0, std::numeric_limits<long long>::max()), codeSize);
    CodeBlocks code(*session_);
    std::vector<long long> starts{reference->address};
    if (InstructionWalk::InCode(start)) starts.push_back(start);
    for (const tool::Function& function : info_.Functions()) {
        if (function.start) starts.push_back(*function.start);
    }
    for (const tool::SourceLine& line : info_.Lines()) {
        if (InstructionWalk::InCode(line.address)) starts.push_back(line.address);
    }
    InstructionWalk walk(code, std::move(starts));
    const auto noAnswer = [&] { Refuse(request, "the probe did not answer the read"); };

    // The entries asked for: instructionOffset counts instructions from
    // the one at the reference plus offset, negative ones before it.
    std::vector<long long> entries;
    long long at = start;
    if (skip < 0) {
        const auto before = walk.Before(start, -skip);
        if (!before) return noAnswer();
        entries.assign(before->begin(), before->begin() + static_cast<std::ptrdiff_t>(std::min(count, -skip)));
    } else {
        for (long long i = 0; i < skip; ++i) {
            const auto next = walk.Next(at);
            if (!next) return noAnswer();
            at = *next;
        }
    }
    while (static_cast<long long>(entries.size()) < count) {
        entries.push_back(at);
        const auto next = walk.Next(at);
        if (!next) return noAnswer();
        at = *next;
    }

    Json instructions = Json::array();
    std::string lastLocation;
    for (const long long address : entries) {
        if (!InstructionWalk::InCode(address)) {
            instructions.push_back(
                {{"address", EntryAddress(address)}, {"instruction", ""}, {"presentationHint", "invalid"}});
            continue;
        }
        std::uint8_t bytes[3];
        if (!code.At(address, bytes)) return noAnswer();
        const bool data = walk.IsDataByte(address, bytes);
        const unsigned length = data ? 1 : sim8051::kOpcodes[bytes[0]].length;
        char text[12];
        std::snprintf(text, sizeof text, "DB %02XH", bytes[0]);
        Json instruction{{"address", Hex4(static_cast<unsigned>(address))},
                         {"instruction",
                          data ? std::string(text) : sim8051::Disassemble(bytes, static_cast<std::uint16_t>(address))}};
        std::string shown;
        for (unsigned b = 0; b < length; ++b) {
            std::snprintf(text, sizeof text, "%02X ", bytes[b]);
            shown += text;
        }
        shown.pop_back();
        instruction["instructionBytes"] = shown;
        if (const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
            function != nullptr && function->start == address) {
            instruction["symbol"] = function->name;
        }
        if (const tool::SourceLine* line = info_.LineAt(static_cast<std::uint32_t>(address))) {
            const std::string location = line->file + ":" + std::to_string(line->line);
            if (location != lastLocation) {
                instruction["location"] = {{"name", line->file}};
                if (std::string path = SourcePath(line->file); !path.empty()) {
                    instruction["location"]["path"] = std::move(path);
                }
                instruction["line"] = line->line - (linesStartAt1_ ? 0 : 1);
                lastLocation = location;
            }
        }
        instructions.push_back(instruction);
    }
    Respond(request, {{"instructions", std::move(instructions)}});
}

}  // namespace zelkar::dap
