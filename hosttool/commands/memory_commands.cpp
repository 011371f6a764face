// regs, set, x, write and print.
#include "hosttool/commands/command_interpreter.h"

#include <cstdio>

#include "hosttool/commands/hex_dump.h"
#include "hosttool/commands/memory_spaces.h"

namespace zelkar::tool {
namespace {

// The digit count is a minimum, padded with zeros: 5 with two digits gives 0x05, while 0x1234
// still prints in full.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

// Builds the whole table as one string, in the order the session lists the registers, and prints
// it once.
CommandInterpreter::Outcome CommandInterpreter::Registers(const Arguments& args) {
    if (!args.empty()) return Fail("usage: regs");
    const auto lines = session_.Registers();
    if (lines.empty()) return Fail("the driver has not handed over its register window");
    std::string text;
    std::size_t column = 0;
    for (const auto& line : lines) {
        std::string cell = line.name + "=" + line.value;
        // Changed values stand out: in reverse video on a terminal, with a
        // star in a transcript.
        std::string shown = line.changed ? (console_.Highlights() ? console_.Highlighted(cell) : cell + "*") : cell;
        // Counts what the eye sees: the star takes a column, the highlighting does not. A changed
        // cell of 7 characters is 8 wide with its star and gets 5 spaces to fill 13 columns.
        const std::size_t width = cell.size() + (line.changed && !console_.Highlights() ? 1 : 0);
        if (width < 13) shown += std::string(13 - width, ' ');
        text += shown;
        // r0-r7 on the first line, then eight to a line.
        if (++column == 8 || line.name == "r7") {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text += "\n";
            column = 0;
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Closes a last row of fewer than eight; a full one has already ended its line, and a second
    // newline would leave a blank row.
    if (!text.empty() && text.back() != '\n') text += "\n";
    console_.Print(text);
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::SetRegister(const Arguments& args) {
    const auto value = args.size() == 2 ? ParseNumber(args[1]) : std::nullopt;
    if (!value) return Fail("usage: set REG VALUE");
    bool known = false;
    // The name must match a listed register exactly, so a misspelt one is refused here and not
    // sent to the driver.
    for (const auto& line : session_.Registers()) known = known || line.name == args[0];
    if (!known) return Fail("no register " + debug::QuotedExcerpt(args[0]) + "; regs lists them");
    if (!session_.SetRegister(args[0], *value)) return Fail("the driver did not take the value for " + args[0]);
    console_.Print(args[0] + " set to " + Hex(*value, 2) + "\n");
    return Outcome::Done;
}

// The first word decides the form: an exact space name means SPACE ADDR, and anything else goes to
// ExamineExpression with all its words.
CommandInterpreter::Outcome CommandInterpreter::Examine(const Arguments& args) {
    if (args.empty()) return Fail("usage: x SPACE ADDR [LEN] | x EXPR [LEN]");
    const auto space = FindMemorySpace(args[0]);
    if (!space) return ExamineExpression(args);
    if (args.size() < 2 || args.size() > 3) return Fail("usage: x SPACE ADDR [LEN] | x EXPR [LEN]");
    std::optional<std::uint32_t> start = ParseNumber(args[1]);
    if (!start) {
        // A word that is not a number may name a variable, but one without a fixed address gives
        // no place to start from.
        const Symbol* symbol = info_.FindVariable(args[1], info_.FunctionAt(session_.Pc()));
        if (symbol == nullptr || !symbol->address)
            return Fail(debug::QuotedExcerpt(args[1]) + " is neither an address nor a symbol with one");
        start = *symbol->address;
    }
    std::uint32_t length = 64;
    if (args.size() == 3) {
        // A length within the space's size that runs past its end is cut
        // there; a longer one (or 0, or past 32 bits) is a mistake.
        const std::uint32_t most = space->last - space->first + 1;
        // For sfr, 0xFF - 0x80 + 1 allows up to 128; for code the limit is 65536, which still fits
        // the 32-bit count.
        const auto n = ParseNumber(args[2]);
        if (!n || *n == 0 || *n > most) {
            return Fail(debug::QuotedExcerpt(args[2]) + " is not a length in " + space->name +
                        ": a length is from 1 to " + std::to_string(most));
        }
        length = *n;
    }
    if (*start < space->first || *start > space->last) {
        return Fail(Hex(*start, 4) + " is outside " + space->name + " (" + Hex(space->first, 2) + "-" +
                    Hex(space->last, 2) + ")");
    }
    // The default 64 may also run past the end: from 0xF0 in sfr, 0xFF - 0xF0 + 1 cuts it to 16.
    // This needs the start already checked, since a start beyond last would wrap the subtraction.
    if (length > space->last - *start + 1) length = space->last - *start + 1;
    std::vector<std::uint8_t> bytes;
    if (!session_.Read(DriverAddress(*space, *start), length, bytes))
        return Fail("the probe did not deliver the memory");
    console_.Print(HexDump(*start, bytes));
    return Outcome::Done;
}

// The space, the address, each byte and the total length are checked before the write, so a typing
// mistake in the last byte leaves the target untouched.
CommandInterpreter::Outcome CommandInterpreter::WriteMemory(const Arguments& args) {
    if (args.size() < 3) return Fail("usage: write SPACE ADDR BYTE...");
    const auto space = FindMemorySpace(args[0]);
    if (!space) {
        return Fail("unknown memory space " + debug::QuotedExcerpt(args[0]) + "; the spaces are " + MemorySpaceNames());
    }
    const auto start = ParseNumber(args[1]);
    if (!start || *start < space->first || *start > space->last) {
        return Fail(debug::QuotedExcerpt(args[1]) + " is not an address in " + space->name);
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const auto byte = ParseNumber(args[i]);
        // Checked before the narrowing cast, which would turn 0x100 into 0.
        if (!byte || *byte > 0xFF) return Fail(debug::QuotedExcerpt(args[i]) + " is not a byte value");
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    // Unlike x, which shortens a read, a write that does not fit is refused whole: three bytes at
    // 0x7E in data have room for only two.
    if (bytes.size() > space->last - *start + 1)
        return Fail("the bytes run past the end of " + std::string(space->name));
    // The tag picks the message: for a space other than code, the user is told that the kind of
    // memory is the reason.
    if (!session_.Write(DriverAddress(*space, *start), bytes)) {
        return Fail(space->tag == kSpaceCode
                        ? "the probe did not take the write"
                        : std::string("the driver refused the write: the probe writes code memory only, not ") +
                              space->name);
    }
    // Reading back tells the user what the target really holds.
    std::vector<std::uint8_t> back;
    if (!session_.Read(DriverAddress(*space, *start), static_cast<std::uint32_t>(bytes.size()), back)) {
        return Fail("written, but the read-back failed");
    }
    // A write the driver accepted may still not have reached the memory, so success is reported
    // only when the bytes read back are equal. Otherwise the dump shows what is there.
    if (back != bytes) {
        console_.Print(HexDump(*start, back));
        return Fail(std::string("the target still holds the bytes above: the probe does not write ") + space->name +
                    " memory");
    }
    console_.Print("Wrote " + std::to_string(bytes.size()) + " bytes to " + space->name + " " + Hex(*start, 4) + "\n");
    return Outcome::Done;
}

}  // namespace zelkar::tool
