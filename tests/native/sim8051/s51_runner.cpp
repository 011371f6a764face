/*
 * Runs s51 as a child process on a batch of commands and turns its text output into values the
 * tests can compare. RunS51 passes the batch through a temporary file and cuts the captured output
 * into one block per command, in command order; the parsers each read one such block. Trouble with
 * the run itself is reported as a gtest failure and gives an empty vector, while ParseStep and
 * ParseDump return nullopt for text they cannot read and leave the reporting to the caller.
 */
#include "s51_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef ZELKAR_S51
#error "ZELKAR_S51 must name the s51 executable"
#endif

namespace zelkar::sim8051::testing {
namespace {

// Unsigned hex right after `key` in `line`, if present.
std::optional<unsigned long> HexAfter(const std::string& line, const char* key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* start = line.c_str() + at + std::char_traits<char>::length(key);
    char* end = nullptr;
    const unsigned long v = std::strtoul(start, &end, 16);
    // strtoul also returns 0 when there are no digits; only the unmoved end pointer tells that
    // from a real zero.
    if (end == start) return std::nullopt;
    return v;
}

}  // namespace

std::vector<CommandOutput> RunS51(const std::vector<std::string>& commands, const std::string& options) {
    // A writable array, since mkdtemp replaces the X's in place.
    char dir[] = "/tmp/zelkar_s51_XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "cannot create a temporary folder";
        return {};
    }
    const std::string cmdPath = std::string(dir) + "/cmds.txt";
    const std::string outPath = std::string(dir) + "/out.txt";
    {
        std::ofstream cmd(cmdPath);
        for (const std::string& c : commands) cmd << c << '\n';
        cmd << "kill\n";
    }
    // The paths are quoted, but options is pasted in bare so that the shell splits it into
    // separate arguments. stderr joins stdout in the same file.
    const std::string shell = std::string("'") + ZELKAR_S51 + "' -b -t 8052 " + options + " -C '" + cmdPath +
                              "' </dev/null >'" + outPath + "' 2>&1";
    const int status = std::system(shell.c_str());
    std::ifstream in(outPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Host usage:", 0) == 0) continue;
        lines.push_back(line);
    }
    // Cleanup comes before the status check so that a failed run leaves no folder behind; rmdir
    // needs it empty.
    std::remove(cmdPath.c_str());
    std::remove(outPath.c_str());
    rmdir(dir);
    if (status != 0) {
        ADD_FAILURE() << "s51 exited with status " << status;
        return {};
    }

    // s51 echoes each command before its output.
    std::vector<CommandOutput> result;
    size_t next = 0;
    for (const std::string& line : lines) {
        // Only the next expected command counts as an echo, so repeated commands such as "step 1"
        // pair up in order. Text before the first echo is dropped.
        if (next < commands.size() && line == commands[next]) {
            result.push_back({commands[next], {}});
            ++next;
        } else if (!result.empty()) {
            result.back().lines.push_back(line);
        }
    }
    // One missed echo blocks all later matches: if the second of three commands is not recognised,
    // the result has size 1 and the run is rejected.
    if (result.size() != commands.size()) {
        ADD_FAILURE() << "s51 echoed " << result.size() << " of " << commands.size() << " commands";
        return {};
    }
    return result;
}

// Lines are recognised by their text, not their position, and unknown ones are ignored.
std::optional<S51Registers> ParseStep(const CommandOutput& out) {
    S51Registers r;
    bool stop = false, regs = false, acc = false, psw = false, sp = false, dptr = false;
    for (size_t i = 0; i < out.lines.size(); ++i) {
        const std::string& line = out.lines[i];
        if (line.rfind("Stop at 0x", 0) == 0) {
            unsigned pc = 0, ticks = 0;
            // %*d is read but not counted, so a full match returns 2.
            if (std::sscanf(line.c_str(), "Stop at 0x%x: (%*d) stepped %u ticks", &pc, &ticks) != 2)
                return std::nullopt;
            r.pc = uint16_t(pc);
            r.ticks = ticks;
            stop = true;
        } else if (line.find("R0 R1 R2 R3 R4 R5 R6 R7") != std::string::npos && i + 1 < out.lines.size()) {
            unsigned v[8];
            if (std::sscanf(out.lines[i + 1].c_str(), " %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5], &v[6], &v[7]) != 8) {
                return std::nullopt;
            }
            // The values stand on the line below the R0-R7 heading.
            for (int k = 0; k < 8; ++k) r.r[k] = uint8_t(v[k]);
            regs = true;
        } else if (line.rfind("@R0 ", 0) == 0) {
            // "@R0 9a .  ACC= 0x33  51 3  B= 0x00"
            const auto a = HexAfter(line, "ACC= 0x");
            const auto b = HexAfter(line, "  B= 0x");
            if (!a || !b) return std::nullopt;
            r.atR0 = uint8_t(std::strtoul(line.c_str() + 4, nullptr, 16));
            r.acc = uint8_t(*a);
            r.b = uint8_t(*b);
            acc = true;
        } else if (line.rfind("@R1 ", 0) == 0) {
            const auto p = HexAfter(line, "PSW= 0x");
            if (!p) return std::nullopt;
            r.atR1 = uint8_t(std::strtoul(line.c_str() + 4, nullptr, 16));
            r.psw = uint8_t(*p);
            psw = true;
        } else if (line.rfind("SP 0x", 0) == 0) {
            // "SP 0x07 -> 48 54 29 8a b2 d4 70 08"
            unsigned v[9];
            if (std::sscanf(line.c_str(), "SP 0x%x -> %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5], &v[6], &v[7], &v[8]) != 9) {
                return std::nullopt;
            }
            r.sp = uint8_t(v[0]);
            for (int k = 0; k < 8; ++k) r.stack[k] = uint8_t(v[k + 1]);
            sp = true;
        } else if (const auto d = HexAfter(line, "DPTR= 0x"); d && line.find("@DPTR= 0x") != std::string::npos) {
            // "DPTR= 0x" is also the tail of "@DPTR= 0x", so this relies on the plain register
            // coming first in the line.
            r.dptr = uint16_t(*d);
            r.atDptr = uint8_t(*HexAfter(line, "@DPTR= 0x"));
            dptr = true;
        }
    }
    // A partly filled register set is never returned; all six groups must have been seen.
    if (!(stop && regs && acc && psw && sp && dptr)) return std::nullopt;
    return r;
}

std::vector<uint16_t> ParseHistory(const CommandOutput& out) {
    // "0x0069    e5 90    MOV    A,0x90 <P1>", label lines have no bytes.
    static const std::regex kEntry(R"(^0x([0-9a-f]+)\s+[0-9a-f]{2} .*?(\((\d+) times\))?\s*$)");
    std::vector<uint16_t> pcs;
    std::smatch m;
    for (const std::string& line : out.lines) {
        if (!std::regex_match(line, m, kEntry)) continue;
        const uint16_t pc = uint16_t(std::stoul(m[1].str(), nullptr, 16));
        // A repeated entry is expanded: "(3 times)" adds the same address three times, so the list
        // has one element per executed instruction.
        const unsigned long times = m[3].matched ? std::stoul(m[3].str()) : 1;
        pcs.insert(pcs.end(), times, pc);
    }
    return pcs;
}

// Picks the bytes from first to first + count - 1 out of the dump, whatever order the rows come
// in.
std::optional<std::vector<uint8_t>> ParseDump(const CommandOutput& out, uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    std::vector<bool> seen(count, false);
    for (const std::string& line : out.lines) {
        if (line.rfind("0x", 0) != 0) continue;
        std::istringstream in(line);
        std::string token;
        in >> token;
        const uint32_t address = uint32_t(std::strtoul(token.c_str(), nullptr, 16));
        for (uint32_t k = 0; k < 16; ++k) {
            // Each row must hold 16 two-digit bytes, so the dump command has to ask for that
            // width.
            if (!(in >> token) || token.size() != 2) return std::nullopt;
            const uint32_t at = address + k;
            // Rows may overlap the range: with first = 0x18, the row at 0x10 skips 8 bytes and its
            // ninth goes to index 0.
            if (at < first || at >= first + count) continue;
            bytes[at - first] = uint8_t(std::strtoul(token.c_str(), nullptr, 16));
            seen[at - first] = true;
        }
    }
    // Unfilled bytes would otherwise pass for zeros.
    for (bool s : seen) {
        if (!s) return std::nullopt;
    }
    return bytes;
}

}  // namespace zelkar::sim8051::testing
