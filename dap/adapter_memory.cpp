// Memory: reads of every space, writes of code memory, disassembly.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

#include <algorithm>
#include <limits>
#include <map>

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
    long long address = static_cast<long long>(reference->address) + clip(AnyInteger(arguments, "offset", 0));
    long long skip = clip(AnyInteger(arguments, "instructionOffset", 0));
    const long long count =
        std::min(IntegerField(arguments, "instructionCount", 0, std::numeric_limits<long long>::max()), codeSize);
    CodeBlocks code(*session_);
    std::uint8_t bytes[3];
    // Instructions before the reference are found by decoding from the
    // start of its function (or a little before it): 8051 code has no
    // marks between instructions.
    if (skip < 0) {
        const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
        long long from = function != nullptr && function->start ? *function->start : std::max(0LL, address - 3 * -skip);
        std::vector<long long> starts;
        for (long long at = from; at < address;) {
            starts.push_back(at);
            if (!code.At(at, bytes)) break;
            at += sim8051::kOpcodes[bytes[0]].length;
        }
        const long long back = std::min<long long>(-skip, static_cast<long long>(starts.size()));
        address = starts.empty() ? address : starts[starts.size() - static_cast<std::size_t>(back)];
        skip += back;
    }
    Json instructions = Json::array();
    std::string lastLocation;
    for (long long i = 0; i < count; ++i) {
        if (i < skip || address < 0 || address > 0xFFFF) {
            instructions.push_back({{"address", Hex4(static_cast<unsigned>(address))},
                                    {"instruction", ""},
                                    {"presentationHint", "invalid"}});
            continue;
        }
        if (!code.At(address, bytes)) {
            Refuse(request, "the probe did not answer the read");
            return;
        }
        const unsigned length = sim8051::kOpcodes[bytes[0]].length;
        Json instruction{{"address", Hex4(static_cast<unsigned>(address))},
                         {"instruction", sim8051::Disassemble(bytes, static_cast<std::uint16_t>(address))}};
        std::string shown;
        for (unsigned b = 0; b < length; ++b) {
            char text[4];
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
        address += length;
    }
    Respond(request, {{"instructions", std::move(instructions)}});
}

}  // namespace zelkar::dap
