// Whether debug information describes the program in a HEX file. A .cdb
// beside an .ihx may be of an older build, or a launch may name another
// program's: its breakpoints would land in the wrong code. sdcc places a
// function's end record on its RET (RETI for a handler), which a HEX file
// of another program or build rarely has at the same addresses.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "debuginfo/debug_info.h"
#include "hexfile/intel_hex.h"

namespace zelkar::tool {
namespace {

constexpr uint8_t kRet = 0x22;
constexpr uint8_t kReti = 0x32;
constexpr uint8_t kLjmp = 0x02;
constexpr uint8_t kLcall = 0x12;

std::string Hex4(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

class ImageBytes {
public:
    explicit ImageBytes(const hexfile::HexImage& image) : runs_(hexfile::MergeRuns(image)) {}

    // An LJMP or LCALL to target somewhere in the image.
    bool Reaches(uint32_t target) const {
        for (const hexfile::HexRecord& run : runs_) {
            for (size_t i = 0; i + 2 < run.data.size(); ++i) {
                if ((run.data[i] == kLjmp || run.data[i] == kLcall) && run.data[i + 1] == ((target >> 8) & 0xFF) &&
                    run.data[i + 2] == (target & 0xFF)) {
                    return true;
                }
            }
        }
        return false;
    }

    std::optional<uint8_t> At(uint32_t address) const {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), address,
                                            [](uint32_t a, const hexfile::HexRecord& run) { return a < run.address; });
        if (after == runs_.begin()) return std::nullopt;
        const hexfile::HexRecord& run = *(after - 1);
        if (address - run.address >= run.data.size()) return std::nullopt;
        return run.data[address - run.address];
    }

private:
    std::vector<hexfile::HexRecord> runs_;
};

}  // namespace

std::string DebugInfo::MismatchWith(const std::string& hexPath) const {
    std::string why = MismatchReason(hexPath);
    if (why.empty()) return why;
    const std::string origin = Origin();
    return origin.substr(0, origin.find(" (")) + " does not belong to " +
           std::filesystem::path(hexPath).filename().string() + ": " + why;
}

std::string DebugInfo::MismatchReason(const std::string& hexPath) const {
    const hexfile::HexReadResult read = hexfile::ReadIntelHexFile(hexPath);
    if (!read.ok || read.image.records.empty()) return {};
    const ImageBytes image(read.image);
    const std::string hexName = std::filesystem::path(hexPath).filename().string();
    for (const Function& function : functions_) {
        if (function.start && !image.At(*function.start)) {
            return function.name + " starts at " + Hex4(*function.start) + ", where " + hexName + " has no code";
        }
    }
    for (const SourceLine& line : lines_) {
        // The closing brace of a __naked function is right after its code.
        if (!image.At(line.address) && (line.address == 0 || !image.At(line.address - 1))) {
            return "the code of " + line.file + " line " + std::to_string(line.line) + " is at " + Hex4(line.address) +
                   ", where " + hexName + " has none";
        }
    }
    // sdcc's startup jumps to main, and each handler's vector to it (a
    // vector the module with main did not write, when it saw no prototype
    // of the handler, says nothing).
    for (const Function& function : functions_) {
        if (!function.start || (function.name != "main" && !function.interruptNumber)) continue;
        if (function.interruptNumber) {
            const uint32_t vector = 3 + 8 * *function.interruptNumber;
            if (image.At(vector) == kLjmp && (image.At(vector + 1) != ((*function.start >> 8) & 0xFF) ||
                                              image.At(vector + 2) != (*function.start & 0xFF))) {
                return "the vector of interrupt " + std::to_string(*function.interruptNumber) + " at " + Hex4(vector) +
                       " does not jump to " + function.name + " at " + Hex4(*function.start);
            }
        } else if (!image.Reaches(*function.start)) {
            return "no code in " + hexName + " jumps to main at " + Hex4(*function.start);
        }
    }
    // A __naked function's end record is right after its code, which the
    // programmer's RET ends as a rule; one may end in a jump: most must
    // be returns.
    size_t checked = 0;
    size_t returns = 0;
    const Function* first = nullptr;
    for (const Function& function : functions_) {
        if (!function.endRecorded || !function.end) continue;
        ++checked;
        const uint8_t ret = function.interrupt ? kReti : kRet;
        const std::optional<uint8_t> byte = image.At(*function.end);
        const std::optional<uint8_t> before = *function.end > 0 ? image.At(*function.end - 1) : std::nullopt;
        if (byte == ret || before == ret) {
            ++returns;
        } else if (!first) {
            first = &function;
        }
    }
    if (first && returns * 2 < checked) {
        return std::to_string(checked - returns) + " of the " + std::to_string(checked) +
               " functions it names do not return where it says (" + first->name + " would return at " +
               Hex4(*first->end) + ", where " + hexName + " has no " + (first->interrupt ? "RETI" : "RET") + ")";
    }
    return {};
}

}  // namespace zelkar::tool
