// Memory: reads of every space, writes of code memory, disassembly.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

#include <algorithm>

#include "dap/memory_reference.h"
#include "sim8051/disassemble.h"
#include "sim8051/opcode_table.h"

namespace zelkar::dap {

using namespace detail;

std::optional<MemoryReference> Adapter::ReferenceOf(const Json& request) {
    const auto reference = ParseMemoryReference(request.at("arguments").at("memoryReference").get<std::string>());
    if (!reference) {
        Refuse(request, "a memory reference is an address such as 0x0100, with its space for data: xdata:0x0100");
    }
    return reference;
}

void Adapter::WriteMemory(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const auto reference = ReferenceOf(request);
    if (!reference) return;
    const std::string data = arguments.value("data", "");
    const auto bytes = FromBase64(data);
    if (!bytes) {
        Refuse(request, "the data is not base64");
        return;
    }
    const long long start = static_cast<long long>(reference->address) + arguments.value("offset", 0LL);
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
    const Json& arguments = request.at("arguments");
    const auto reference = ReferenceOf(request);
    if (!reference) return;
    const long long offset = arguments.value("offset", 0LL);
    const long long count = arguments.at("count").get<long long>();
    const long long start = static_cast<long long>(reference->address) + offset;
    const long long end = std::min<long long>(start + count, static_cast<long long>(reference->space.last) + 1);
    Json body{{"address", FormatMemoryReference({reference->space, static_cast<std::uint32_t>(std::max(0LL, start))})}};
    if (start < static_cast<long long>(reference->space.first) || count <= 0 || end <= start) {
        body["unreadableBytes"] = std::max(0LL, count);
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

void Adapter::Disassemble(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const auto reference = ParseMemoryReference(arguments.at("memoryReference").get<std::string>());
    if (!reference || !reference->IsCode()) {
        Refuse(request, "disassembly starts at a code address such as 0x0040");
        return;
    }
    long long address = static_cast<long long>(reference->address) + arguments.value("offset", 0LL);
    long long skip = arguments.value("instructionOffset", 0LL);
    const long long count = arguments.at("instructionCount").get<long long>();
    // Instructions before the reference are found by decoding from the
    // start of its function (or a little before it): 8051 code has no
    // marks between instructions.
    if (skip < 0) {
        const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
        long long from = function != nullptr && function->start ? *function->start : std::max(0LL, address - 3 * -skip);
        std::vector<long long> starts;
        for (long long at = from; at < address;) {
            starts.push_back(at);
            std::vector<std::uint8_t> code;
            if (!session_->Read(CodeAddress(static_cast<std::uint32_t>(at)), 3, code)) break;
            at += sim8051::kOpcodes[code[0]].length;
        }
        const long long back = std::min<long long>(-skip, static_cast<long long>(starts.size()));
        address = starts.empty() ? address : starts[starts.size() - static_cast<std::size_t>(back)];
        skip += back;
    }
    Json instructions = Json::array();
    std::string lastLocation;
    for (long long i = 0; i < count; ++i) {
        if (i < skip || address > 0xFFFF) {
            instructions.push_back({{"address", Hex4(static_cast<unsigned>(address))},
                                    {"instruction", ""},
                                    {"presentationHint", "invalid"}});
            continue;
        }
        std::vector<std::uint8_t> code;
        if (!session_->Read(CodeAddress(static_cast<std::uint32_t>(address)), 3, code)) {
            Refuse(request, "the probe did not answer the read");
            return;
        }
        const unsigned length = sim8051::kOpcodes[code[0]].length;
        Json instruction{{"address", Hex4(static_cast<unsigned>(address))},
                         {"instruction", sim8051::Disassemble(code.data(), static_cast<std::uint16_t>(address))}};
        std::string bytes;
        for (unsigned b = 0; b < length; ++b) {
            char text[4];
            std::snprintf(text, sizeof text, "%02X ", code[b]);
            bytes += text;
        }
        bytes.pop_back();
        instruction["instructionBytes"] = bytes;
        if (const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
            function != nullptr && function->start == address) {
            instruction["symbol"] = function->name;
        }
        if (const tool::SourceLine* line = info_.LineAt(static_cast<std::uint32_t>(address))) {
            const std::string location = line->file + ":" + std::to_string(line->line);
            if (location != lastLocation) {
                instruction["location"] = {{"name", line->file}, {"path", info_.SourceFilePath(line->file)}};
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
