// Every probe operation the IDE makes the driver issue, crossed with every
// fault the simulated probe can show. Each cell is a session of its own:
// the operation as the IDE drives it, with the fault aimed at that
// operation's request, then the checks:
// - it ends within the bounds the link promises (on the line's clock; the
//   lock-held cells wait out the real 1000 ms lock bound once);
// - the failure reaches the IDE as it should (result, error word, output
//   text, message box, error log line);
// - nothing is reported done that was not (bytes, flash, PC, run state);
// - with the faults gone, the session ends, a new one starts and a real
//   exchange tells the truth, and the probe is left as the driver thinks
//   (no breakpoints of the driver's, no data reports still awaited).
// The matrix is printed; a failing cell fails the test with what it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "tests/native/reliability/fault_world.h"

namespace zelkar::reliability {
namespace {

using sim::ProbeCommand;
using sim::RequestClass;

// The values are used as indexes into kFaultHeadings, kFaultNames and the columns of the matrix,
// and the test casts its loop counter back to Fault. A new fault therefore goes before kFaultCount
// and needs an entry at the same place in both arrays, a case in Inject() and, in each row it
// can't apply to, a reason.
enum Fault : int {
    kWriteFails,
    kReadFails,
    kNoAnswer,
    kWrongStatus,
    kWrongCrc,
    kGarbled,
    kUnplugged,
    kLockHeld,
    kLate,
    kFaultCount
};
// Sized by kFaultCount, so a forgotten heading would not stop the build; it would leave a null
// pointer to be printed at the end of the table.
const char* const kFaultHeadings[kFaultCount] = {"write",  "read",   "silent", "status", "crc",
                                                 "garble", "unplug", "lock",   "late"};
const char* const kFaultNames[kFaultCount] = {"the report write fails",
                                              "the report read fails",
                                              "no answer at all",
                                              "a wrong run status",
                                              "a wrong CRC",
                                              "a short or garbled answer",
                                              "the device gone mid-session",
                                              "the link lock held by another thread past 1000 ms",
                                              "answers 30 ms, 300 ms and 1.5 s late"};

// The link's documented bounds, written out here rather than read from the
// driver's constants, so that a changed constant shows as a failed cell.
constexpr unsigned kReportGiveUpMs = 2000;  // a report read or write gives up
// Used twice: the longest lock wait has to equal it exactly, and a cell with the lock held may
// take this long plus 4000 ms of real time.
constexpr unsigned kLockGiveUpMs = 1000;    // a wait for the link lock gives up
constexpr unsigned kRunEndGiveUpMs = 4000;  // a session end waits for a go to leave
constexpr unsigned kDrainQuietMs = 1600;    // a drain listens until this long of quiet
constexpr unsigned kLatestAnswerMs = 1500;
constexpr unsigned kPollMs = 300;
// One fault costs at most one report's time-out and one drain that meets
// the latest late answer.
constexpr std::uint64_t kOneFaultMs = kReportGiveUpMs + kLatestAnswerMs + kDrainQuietMs;

// Built once and kept for the whole run. The image records handed to the host point straight into
// this vector, so it has to outlive every world. 0x300 = 768 bytes make 12 data reports of 64
// bytes and 6 pages of 128.
const std::vector<std::uint8_t>& ImageBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(0x300);
        // 13 is odd, so no value repeats within 256 bytes and a block written to the wrong place
        // shows up in a comparison.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
        return b;
    }();
    return bytes;
}
// 768 / 128 - 1 = 5, the page number in the CRC query. The CRC row uses it to recognise its
// request.
constexpr std::uint16_t kImageLastPage = 0x300 / 128 - 1;

// What one operation hands back. Rows that have no error word or no bytes leave those members at
// their defaults.
struct Outcome {
    std::uint32_t result = 0;
    std::uint32_t error = 0;  // the request's error word, or the stop's result
    std::vector<std::uint8_t> bytes;
};

// What a cell found wrong, in words.
struct Cell {
    // Collects instead of asserting: one failed check must not end the cell, because the later
    // checks and the recovery still have something to tell. An empty list at the end means the
    // cell passed.
    void Expect(bool ok, const std::string& what) {
        if (!ok) problems.push_back(what);
    }
    std::vector<std::string> problems;
};

// Writes log lines and texts as one quoted list, so that a mismatch stays on a single line of the
// report.
std::string Join(const std::vector<std::string>& lines) {
    std::string text = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Each pass turns one line break into two visible characters, neither of which is searched
        // for, so the loop comes to an end.
        for (std::size_t p; (p = line.find_first_of("\r\n")) != std::string::npos;) {
            line.replace(p, 1, line[p] == '\r' ? "\\r" : "\\n");
        }
        text += (i ? ", \"" : "\"") + line + "\"";
    }
    return text + "]";
}

// Eight digits, zero filled. Recover() relies on that width when it cuts off the first four to
// show a 16-bit breakpoint address: 00000110 becomes 0110.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// What the IDE got during the operation, and the world to compare with.
struct Check {
    World& w;
    Fault fault;
    bool dataReport;  // the write failure struck a data report, not the request
    bool goneBefore;  // the device was gone before the operation started
    // This and the cell are references to locals of RunVariant(), so a Check must not be kept
    // beyond that call.
    const Outcome& o;
    Cell& cell;
    // This list and the three below hold only what arrived during the operation; RunVariant() cuts
    // off what the setup produced.
    std::vector<std::string> log;
    std::vector<std::string> texts;
    std::vector<std::string> commandLines;
    std::vector<host::MessageBoxShown> boxes;

    void Expect(bool ok, const std::string& what) const { cell.Expect(ok, what); }
    // Asked before looking at run state, debug mode or breakpoints, since a probe that was pulled
    // out has nothing to say about them.
    bool Present() const { return w.probe->Present(); }
    bool Said(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    bool SaidStarting(const std::string& prefix) const {
        // rfind() with start 0 can match at the very beginning only, which makes it a test for a
        // prefix.
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Demands exactly these lines in this order, so an extra line is a problem too. Rows in which
    // further lines may appear use Logged() for the one that matters.
    void Log(const std::vector<std::string>& expected) const {
        Expect(log == expected, "error log " + Join(log) + ", expected " + Join(expected));
    }
    void Result(std::uint32_t expected) const {
        Expect(o.result == expected, "result " + std::to_string(o.result) + ", expected " + std::to_string(expected));
    }
    // A late answer counts as none, even the one of 30 ms: the lateness comes on top of the
    // time-out, so the operation has already given up when it arrives.
    bool Timeout() const { return fault == kNoAnswer || fault == kLate; }

    // The PC the IDE shows is where the target is, and the registers are
    // the target's; with the probe gone, the last PC read stays.
    void PcIsTheTruth(TargetAddress lastKnown) const {
        // Without the device nothing can be read, so the display must keep the last value. The
        // registers are left out of the comparison in that case.
        if (!Present()) {
            Expect(w.host.pcCell == lastKnown,
                   "PC shown " + Hex(w.host.pcCell) + ", expected the last one read " + Hex(lastKnown));
            return;
        }
        Expect(w.host.pcCell == w.TruePc(), "PC shown " + Hex(w.host.pcCell) + ", the target is at " + Hex(w.TruePc()));
        const RegisterCache& r = w.driver.registers.cache;
        auto sfr = w.Target().Sfr();
        auto iram = w.Target().Iram();
        // Bits 3 and 4 of PSW (SFR 0xD0) choose the register bank, and R0 to R7 lie at bank * 8 in
        // internal RAM. PSW 0x18 gives bank 3, so R0 is at 24. The SFR array starts at address
        // 0x80, hence the subtraction.
        const unsigned bank = (sfr[0xD0 - 0x80] >> 3) & 3;
        // Compares ACC, SP, PSW, DPL and P3 as samples spread over the SFR range, together with
        // the eight registers of the bank now selected.
        const bool same = r.acc == sfr[0xE0 - 0x80] && r.sp == sfr[0x81 - 0x80] && r.psw == sfr[0xD0 - 0x80] &&
                          r.dpl == sfr[0x82 - 0x80] && r.p3 == sfr[0xB0 - 0x80] &&
                          std::equal(r.r.begin(), r.r.end(), iram.begin() + bank * 8);
        Expect(same, "the registers shown are not the target's");
    }
    // A go or step that returned left the target stopped.
    void TargetStopped() const {
        if (Present()) Expect(!w.probe->Running(), "the go returned but the target still runs");
    }
};

// One operation of the matrix. RunVariant() calls setup on a new world, aims the fault at the
// request described by class, command and parameter, calls run and gives the outcome to expect.
// The members with defaults tune how a fault strikes and how long the operation may take; most
// rows set only a few of them.
struct Row {
    std::string name;
    RequestClass requestClass = RequestClass::Query;
    ProbeCommand command = ProbeCommand::Run;
    // Empty means that any parameter matches. A value narrows the aim, for example to the
    // breakpoint at one address or to the go among the other run requests.
    std::optional<std::uint16_t> parameter;
    std::function<void(World&, Cell&)> setup;
    std::function<Outcome(World&)> run;
    std::function<void(const Check&)> expect;
    // A fault listed here is skipped and its reason printed in the legend; one that is not listed
    // has to be handled by expect.
    std::map<Fault, std::string> notApplicable;  // fault -> reason
    std::optional<RequestClass> writeClass;      // a write failure strikes this class of the command instead
    unsigned dataWriteAfter = 0;                 // a write failure also strikes this aimed write (a data report)
    unsigned dataWriteTries = 1;                 // ... this many times in a row: with 2, its second try too
    // Also decides the kind of garbling: above 1 the later reports are lost, at 1 the answer comes
    // with its content zeroed.
    unsigned answerReports = 1;                  // a short answer keeps only the first of these
    // Doubles as the number of zeroed answers when the fault is a garbled one.
    unsigned statusAnswers = 1;                  // run status answers that lie
    // Each adds 300 ms to the time allowed for the operation, as a go waits that long before it
    // asks for the status.
    unsigned polls = 0;                          // status polls the operation may sleep for
    bool unplugFirst = false;                    // the device may also be gone before the operation

    // Recognises the request in a raw report: class in byte 2, command in byte 3, parameter in
    // bytes 5 and 6 with the low byte first. For a breakpoint at 0x0110 those are 0x10 and 0x01,
    // and 0x10 | 0x01 << 8 gives 0x0110 again.
    bool Matches(const std::uint8_t* report) const {
        return report[2] == static_cast<std::uint8_t>(requestClass) &&
               report[3] == static_cast<std::uint8_t>(command) &&
               (!parameter || (report[5] | report[6] << 8) == *parameter);
    }
};

// Fills in what each row needs and leaves the tuning members at their defaults. Most rows pass a
// null expect and assign it afterwards; it has to be set before the row runs, because calling an
// empty std::function throws.
Row MakeRow(std::string name, RequestClass requestClass, ProbeCommand command, std::optional<std::uint16_t> parameter,
            std::function<void(World&, Cell&)> setup, std::function<Outcome(World&)> run,
            std::function<void(const Check&)> expect, std::map<Fault, std::string> notApplicable) {
    Row row;
    row.name = std::move(name);
    row.requestClass = requestClass;
    row.command = command;
    row.parameter = parameter;
    row.setup = std::move(setup);
    row.run = std::move(run);
    row.expect = std::move(expect);
    row.notApplicable = std::move(notApplicable);
    return row;
}

// --- The IDE's side of a session -------------------------------------------

void StartSession(World& w, Cell& cell) {
    // A setup that goes wrong is noted in the cell, not asserted. The cell then fails with a
    // "setup:" text, which keeps it apart from a failure of the operation itself.
    cell.Expect(w.driver.AG_Init(kInitStartSession, nullptr) == 0, "setup: the session did not start");
}
// The IDE shows the PC after the session start ("U $").
void StartAndShowPc(World& w, Cell& cell) {
    StartSession(w, cell);
    // The refresh fills the PC cell with the start value 0x0100, which later serves many rows as
    // the last PC known when the probe is gone.
    w.driver.AG_GoStep(kGoStepRefresh, 0, nullptr);
    cell.Expect(w.host.pcCell == CodeAddress(0x0100), "setup: PC not shown");
}
// Gives the host one record that covers the whole image from address 0. The const_cast is there
// only because the record takes a plain pointer: the bytes are shared by all cells, and writing
// through it would spoil every later comparison.
void UseImage(World& w) {
    const auto& bytes = ImageBytes();
    w.host.SetImage({ImageRecord{CodeAddress(0), static_cast<std::uint32_t>(bytes.size()),
                                 const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size())}});
}
// The order counts: the session has to run and the image has to be known before the download can
// be prepared. That step identifies and erases the chip, so the rows using this setup start with
// an empty flash.
void PrepareDownload(World& w, Cell& cell) {
    StartSession(w, cell);
    UseImage(w);
    cell.Expect(w.driver.AG_Init(kInitPrepareDownload, nullptr) == 0, "setup: the download was not prepared");
}
Outcome Go(World& w) { return {w.driver.AG_GoStep(kGoStepGo, 0, nullptr), 0, {}}; }
Outcome Prepare(World& w) { return {w.driver.AG_Init(kInitPrepareDownload, nullptr), 0, {}}; }
Outcome Download(World& w) { return {w.driver.AG_Init(kInitRunDownload, nullptr), 0, {}}; }
// Compares the 768 bytes of the image and says nothing about the flash behind them.
bool FlashHoldsTheImage(World& w) {
    const auto& bytes = ImageBytes();
    auto code = w.Target().Code();
    return std::equal(bytes.begin(), bytes.end(), code.begin());
}

// --- The memory reads ------------------------------------------------------

struct MemoryRead {
    const char* name;
    ProbeCommand command;
    TargetAddress address;
    std::uint32_t count;
    // Null for reads that log nothing at this point; then no line is expected.
    const char* writeLog;  // the line a failed request write leaves, with its error code
    const char* readLog;   // the line a failed answer leaves, with its error code
};

// Reads the expected bytes straight out of the simulated target, past the link, so no fault can
// touch them.
std::vector<std::uint8_t> TruthOf(World& w, const MemoryRead& read) {
    std::vector<std::uint8_t> bytes;
    sim::Target& target = w.Target();
    // Drops the bits that name the memory space. The command already picks the memory, and the
    // arrays are indexed by offset.
    const std::uint32_t offset = read.address & 0xFFFF;
    for (std::uint32_t i = 0; i < read.count; ++i) {
        const std::uint32_t a = offset + i;
        switch (read.command) {
            case ProbeCommand::Code: bytes.push_back(target.Code()[a]); break;
            case ProbeCommand::Xdata: bytes.push_back(target.Xdata()[a]); break;
            case ProbeCommand::Idata: bytes.push_back(target.Iram()[a]); break;
            // The SFR array begins at 0x80, so address 0x85 is element 5.
            case ProbeCommand::Sfr: bytes.push_back(target.Sfr()[a - 0x80]); break;
            // Takes the DATA reads, which go to the lower internal RAM.
            default: bytes.push_back(target.Iram()[a]); break;
        }
    }
    return bytes;
}

std::string WithCode(const char* format, std::uint32_t code) {
    // A missing format gives an empty string, which keeps a null pointer away from snprintf().
    if (format == nullptr) return {};
    char text[96];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

// Builds the row of one read command. Both lambdas copy the description, because the rows are run
// long after the list it comes from is gone.
Row MemoryReadRow(const MemoryRead& read) {
    Row row =
        MakeRow(read.name, RequestClass::ReadBlocks, read.command, std::nullopt, StartSession, nullptr, nullptr, {});
    // Answers hold 64 bytes, so 256 bytes give 4 and 128 give 2. This is above 1 for each read
    // listed, so a garbled answer is always a short one here.
    row.answerReports = read.count / 64;
    row.run = [read](World& w) {
        Outcome o;
        o.result = w.host.ReadMemory(read.address, o.bytes, read.count, &o.error);
        return o;
    };
    row.expect = [read](const Check& c) {
        // A 0 is a problem in any case, since the fault did strike and 2 is required below. This
        // check adds whether the caller was also given false bytes.
        if (c.o.result == 0) {
            c.Expect(c.o.bytes == TruthOf(c.w, read), "read answered 0 but delivered other bytes than the target's");
        }
        c.Result(2);
        c.Expect(c.o.error == 1, "the error word is " + std::to_string(c.o.error) + ", expected the status 1");
        std::vector<std::string> log;
        auto add = [&](const char* format, std::uint32_t code) {
            if (format != nullptr) log.push_back(WithCode(format, code));
        };
        // The code in the line shows what went wrong: 31 is the injected write error,
        // kDeviceNotConnected stands for a pulled device or a failed read, and kTimeoutError for
        // silence. A held lock takes the default branch and leaves no line.
        switch (c.fault) {
            case kWriteFails: add(read.writeLog, 31); break;
            case kUnplugged: add(read.writeLog, kDeviceNotConnected); break;
            case kReadFails: add(read.readLog, kDeviceNotConnected); break;
            case kNoAnswer:
            case kLate:
            case kGarbled:
                // The time-out is logged by the link before the command adds its own line. A short
                // answer ends here too, because the read goes on waiting for the reports that were
                // lost.
                log.push_back("HID read timed out\r\n");
                add(read.readLog, kTimeoutError);
                break;
            default: break;
        }
        c.Log(log);
    };
    return row;
}

// --- The rows --------------------------------------------------------------

const char* const kNoAnswerFollows = "no answer follows its request";
const char* const kNoStatus = "its answer carries no run status";
const char* const kNoCrc = "its answer carries no CRC";
const char* const kAnyPc = "any 16-bit value is a PC: an emptied or noisy answer cannot be told from the truth";
const char* const kOwnLock = "the connect creates the lock itself: no other thread can hold it yet";
const char* const kSharesIdentifyWait = "one lock wait covers identify and erase (see identify)";
const char* const kDataNotApart =
    "data reports go out under their request's lock, and a device gone fails them all (see WriteCode)";
const char* const kSharesTransferWait = "one lock wait covers the image and its CRC query (see image transfer)";

// For requests that get no answer, the six faults that need one drop out. What stays is a failed
// write, a pulled device and a held lock.
std::map<Fault, std::string> NoAnswerFaults() {
    return {{kReadFails, kNoAnswerFollows}, {kNoAnswer, kNoAnswerFollows}, {kWrongStatus, kNoAnswerFollows},
            {kWrongCrc, kNoAnswerFollows},  {kGarbled, kNoAnswerFollows},  {kLate, kNoAnswerFollows}};
}
// Takes the map by value and returns the changed copy, so calls can be nested to add several
// reasons. An entry that is already there gets the new reason.
std::map<Fault, std::string> With(std::map<Fault, std::string> faults, Fault fault, const char* reason) {
    faults[fault] = reason;
    return faults;
}

// Lists the operations in the order in which the table shows them. Each block makes a row, adjusts
// its tuning members and describes what the IDE has to see for the faults left to it.
std::vector<Row> Rows() {
    std::vector<Row> rows;

    // Session start: the greeting is the only report; a failure is logged
    // and the session is not started (no register window, no "U $").
    {
        // The setup is empty because the operation under test is the session start itself.
        Row row = MakeRow(
            "connect", RequestClass::Control, ProbeCommand::Run, sim::kRunConnect, [](World&, Cell&) {},
            [](World& w) {
                return Outcome{w.driver.AG_Init(kInitStartSession, nullptr), 0, {}};
            },
            nullptr, With(NoAnswerFaults(), kLockHeld, kOwnLock));
        // Runs the pulled-device cell twice. Gone before the search means no probe is found and a
        // box appears; gone at the greeting means a probe was found and only the log tells.
        row.unplugFirst = true;
        row.expect = [](const Check& c) {
            c.Result(1);
            if (c.goneBefore) {
                // No probe: one warning box owned by the IDE's window.
                c.Log({"InitTarget error \r\n"});
                c.Expect(c.boxes.size() == 1 && c.boxes[0].text == "没有找到仿真器，请检查！" &&
                             c.boxes[0].caption == "警告" && c.boxes[0].owner == host::FakeHost::kWindow &&
                             c.boxes[0].style == (kBoxOk | kBoxIconWarning),
                         std::to_string(c.boxes.size()) + " message boxes, expected the one warning");
            } else {
                c.Log({WithCode("InitTarget error:lastError: %u\r\n",
                                c.fault == kWriteFails ? 31 : kDeviceNotConnected)});
                c.Expect(c.boxes.empty(), "a message box for a probe that was found");
            }
            c.Expect(c.commandLines.empty(), "\"U $\" asked for although the session did not start");
            c.Expect(!c.w.host.registerWindow.has_value(), "the register window registered without a session");
        };
        rows.push_back(row);
    }
    // Reset: failures are not reported, but nothing pretends the target
    // was reset: the PC the IDE reads next is where the target is.
    {
        Row row = MakeRow(
            "reset", RequestClass::Control, ProbeCommand::Run, sim::kRunReset,
            [](World& w, Cell& cell) {
                StartAndShowPc(w, cell);
                // Moves the PC to 0x0150 and has it shown. The last known value then differs from
                // the 0x0100 of the start, so a display that went back to the start value would be
                // noticed.
                w.Target().SetPc(0x0150);
                w.driver.AG_GoStep(kGoStepRefresh, 0, nullptr);
            },
            [](World& w) {
                Outcome o{w.driver.AG_Init(kInitResetTarget, nullptr), 0, {}};
                w.driver.AG_GoStep(kGoStepRefresh, 0, nullptr);  // the "U $" the IDE runs reads the PC
                return o;
            },
            nullptr, NoAnswerFaults());
        row.expect = [](const Check& c) {
            // The reset answers 0 whatever happened to its request. That is why the row looks at
            // the PC shown afterwards and not at the result.
            c.Result(0);
            c.Expect(c.commandLines == std::vector<std::string>{"U $\n"}, "\"U $\" not asked for after the reset");
            c.PcIsTheTruth(CodeAddress(0x0150));
            // The line comes from the PC read of the refresh, which meets the missing device as
            // well. The lost reset itself leaves nothing in the log.
            c.Log(c.fault == kUnplugged ? std::vector<std::string>{"ReadPC error! WriteFile\r\n"}
                                        : std::vector<std::string>{});
        };
        rows.push_back(row);
    }
    // One step: the step request and at once its status query, whose answer
    // only says whether it completed; whatever happened, the refresh after
    // it shows where the target is. A write failure strikes the step itself.
    {
        Row row = MakeRow("step", RequestClass::Query, ProbeCommand::Run, sim::kRunStep, StartAndShowPc,
                          [](World& w) {
                              return Outcome{w.driver.AG_GoStep(kGoStepStep, 1, nullptr), 0, {}};
                          },
                          nullptr, {{kWrongCrc, kNoCrc}});
        // The row aims at the status query, so read faults strike its answer. A write failure is
        // turned to the step request instead, where it can show that the target did not move.
        row.writeClass = RequestClass::Control;
        row.expect = [](const Check& c) {
            c.Result(0);
            c.PcIsTheTruth(CodeAddress(0x0100));
            if (c.fault == kWriteFails)
                c.Expect(c.w.TruePc() == CodeAddress(0x0100), "the step went out although its write failed");
            std::vector<std::string> log;
            // The silent status query costs one time-out line. The refresh after it works again,
            // so the PC check above still compares with the real target.
            if (c.Timeout()) log.push_back("HID read timed out\r\n");
            if (c.fault == kUnplugged) log.push_back("ReadPC error! WriteFile\r\n");
            c.Log(log);
        };
        rows.push_back(row);
    }

    // A go to a breakpoint: the go request itself.
    auto goSetup = [](TargetAddress breakpoint) {
        // Returns a setup for a go to the given address. The inner lambda copies the address,
        // since it runs after this call and after Rows() itself have ended.
        return [breakpoint](World& w, Cell& cell) {
            StartAndShowPc(w, cell);
            w.host.AddBreakpoint(kBreakExec, true, breakpoint);
        };
    };
    {
        // Aimed at the go request alone. The breakpoint at 0x0110 lies 16 bytes past the start, so
        // a go that did run would leave steps executed and a PC other than 0x0100.
        Row row = MakeRow("go", RequestClass::Control, ProbeCommand::Run, sim::kRunGo, goSetup(CodeAddress(0x0110)), Go,
                          nullptr, NoAnswerFaults());
        row.polls = 2;
        row.expect = [](const Check& c) {
            c.Result(0);
            c.TargetStopped();
            c.PcIsTheTruth(CodeAddress(0x0100));
            c.Expect(c.w.Target().StepsExecuted() == 0, "the target ran although the go did not go out");
            // Searched for, not compared with the whole log, because the refresh after the go may
            // add its own line. A failed write, a pulled device and a held lock must all leave
            // this same line.
            c.Expect(c.Logged("GoCmd error WriteFile\r\n"),
                     "no \"GoCmd error WriteFile\" in the error log: " + Join(c.log));
            // The breakpoint was set before the go failed, so it has to be taken off again even
            // though nothing ran.
            if (c.Present()) c.Expect(c.w.probe->Breakpoints().empty(), "the breakpoint stayed on the probe");
        };
        rows.push_back(row);
    }
    // Its status polls: the breakpoint is three polls away.
    {
        Row row = MakeRow("go poll", RequestClass::Query, ProbeCommand::Run, sim::kRunGo, goSetup(CodeAddress(0x0358)),
                          Go, nullptr, {{kWrongCrc, kNoCrc}});
        // Three polls in a row lie, which covers each one the run needs. The go may not end on
        // them and has to wait for a true answer.
        row.statusAnswers = 3;
        // Room for the three false answers and for the polls that then find the target stopped: 5
        // * 300 ms come on top of the time for the fault.
        row.polls = 5;
        row.expect = [](const Check& c) {
            c.Result(0);
            c.TargetStopped();
            c.PcIsTheTruth(CodeAddress(0x0100));
            switch (c.fault) {
                case kWrongStatus:
                case kGarbled:
                    // A wrong or emptied status must only prolong the polling. The target has to
                    // reach 0x0358 as if nothing had happened, and the log stays empty.
                    c.Expect(c.w.host.pcCell == CodeAddress(0x0358), "the go did not run on to its breakpoint");
                    c.Log({});
                    break;
                case kWriteFails:
                case kUnplugged:
                    c.Expect(c.Logged("GoCmd error! WriteFile\r\n"),
                             "no \"GoCmd error! WriteFile\" logged: " + Join(c.log));
                    break;
                case kReadFails:
                case kNoAnswer:
                case kLate:
                    c.Expect(c.Logged("GoCmd error! ReadFile\r\n"),
                             "no \"GoCmd error! ReadFile\" logged: " + Join(c.log));
                    break;
                default: break;
            }
        };
        rows.push_back(row);
    }
    // The halt a stop from the IDE sends at the next poll.
    {
        Row row = MakeRow(
            "go halt", RequestClass::Control, ProbeCommand::Run, sim::kRunHalt,
            [](World& w, Cell& cell) {
                StartAndShowPc(w, cell);
                // The code loops between 0x0100 and 0x0180 and no breakpoint is set, so without a
                // stop the go would never come back.
                w.Target().SetJump(0x0180, 0x0100);  // runs until stopped
            },
            [](World& w) {
                // 99 marks that no stop was asked for yet. The hook runs at every wait, but the
                // stop must be requested once, and its first answer is the one that counts.
                std::uint32_t stopResult = 99;
                w.fake.onSleep = [&](unsigned) {
                    if (stopResult == 99) stopResult = w.driver.AG_GoStep(kGoStepStop, 0, nullptr);
                };
                Outcome o = Go(w);
                // The hook holds a reference to stopResult, a local of this lambda, so it has to
                // be taken off before the return.
                w.fake.onSleep = nullptr;
                o.error = stopResult;
                return o;
            },
            nullptr, NoAnswerFaults());
        row.polls = 2;
        row.expect = [](const Check& c) {
            c.Result(0);
            c.Expect(c.o.error == 1, "the stop answered " + std::to_string(c.o.error));
            // Holds for a halt that was lost as well: a go may not return while a connected target
            // still runs.
            c.TargetStopped();
            c.PcIsTheTruth(CodeAddress(0x0100));
        };
        rows.push_back(row);
    }
    // The flash download's steps, through kInitPrepareDownload and kInitRunDownload.
    {
        // The first step of preparing a download. If it fails, the preparation has to end with 1
        // before the chip is touched and without a text for the user.
        Row row = MakeRow(
            "debug mode in", RequestClass::Control, ProbeCommand::DebugMode, sim::kDebugEnter,
            [](World& w, Cell& cell) {
                StartSession(w, cell);
                UseImage(w);
            },
            Prepare, nullptr, NoAnswerFaults());
        row.expect = [](const Check& c) {
            c.Result(1);
            c.Expect(c.texts.empty(), "texts " + Join(c.texts) + " for a debug mode that was not entered");
            if (c.Present()) {
                c.Expect(!c.w.probe->InDebugMode(), "the probe is in debug mode");
                c.Expect(c.w.probe->EraseCount() == 0, "the chip was erased after the debug mode failed");
            }
        };
        rows.push_back(row);
    }
    {
        // The last request of a download. By then the flash is written and verified, so losing it
        // must change neither the result 0 nor the two "Done" texts.
        Row row = MakeRow("debug mode out", RequestClass::Control, ProbeCommand::DebugMode, sim::kDebugLeave,
                          PrepareDownload, Download, nullptr, NoAnswerFaults());
        row.expect = [](const Check& c) {
            // Leaving debug mode is not part of the download's result.
            c.Result(0);
            c.Expect(FlashHoldsTheImage(c.w), "the download answered 0 but the flash does not hold the image");
            c.Expect(c.Said("Flash Write Done: 768 bytes programmed.\n") &&
                         c.Said("Flash Verify Done: 768 bytes verified.\n"),
                     "texts " + Join(c.texts));
        };
        rows.push_back(row);
    }
    {
        Row row = MakeRow("identify", RequestClass::Query, ProbeCommand::Chip, sim::kChipIdentify,
                          [](World& w, Cell& cell) {
                              StartSession(w, cell);
                              UseImage(w);
                          },
                          Prepare, nullptr, {{kWrongStatus, kNoStatus}, {kWrongCrc, kNoCrc}});
        row.expect = [](const Check& c) {
            c.Result(1);
            // One text for every fault. Whether the identity was lost, emptied or never asked for,
            // the user hears that the device is not supported, and nothing may be erased.
            c.Expect(
                c.texts == std::vector<std::string>{"*** Error: Programming failed. This device is not supported\n"},
                "texts " + Join(c.texts));
            if (c.Present()) c.Expect(c.w.probe->EraseCount() == 0, "erased a chip that was not identified");
            c.Log(c.Timeout() ? std::vector<std::string>{"HID read timed out\r\n"} : std::vector<std::string>{});
        };
        rows.push_back(row);
    }
    {
        // Strikes the second chip request, after a good identify. The single text expected is the
        // one for the erase, which shows that the chip was recognised before.
        Row row = MakeRow(
            "erase", RequestClass::Control, ProbeCommand::Chip, sim::kChipErase,
            [](World& w, Cell& cell) {
                StartSession(w, cell);
                UseImage(w);
            },
            Prepare, nullptr, With(NoAnswerFaults(), kLockHeld, kSharesIdentifyWait));
        row.expect = [](const Check& c) {
            c.Result(1);
            c.Expect(c.texts == std::vector<std::string>{"*** Error: Flash Erase failed.\n"}, "texts " + Join(c.texts));
            if (c.Present()) c.Expect(c.w.probe->EraseCount() == 0, "the chip was erased");
        };
        rows.push_back(row);
    }
    // The image goes over in 12 data reports; a write failure strikes the
    // request, and in a second try the third data report.
    {
        Row row = MakeRow("image transfer", RequestClass::WriteData, ProbeCommand::FlashImage, 0, PrepareDownload,
                          Download, nullptr, NoAnswerFaults());
        // Three aimed writes pass, the request and two data reports, and the one after them fails.
        // This is the middle of a transfer, when the probe still counts on more data.
        row.dataWriteAfter = 3;
        row.expect = [](const Check& c) {
            // Success is accepted only if it is true: an operation that overcame the fault may
            // answer 0 as long as the image is in the flash.
            if (c.o.result == 0) {
                c.Expect(FlashHoldsTheImage(c.w), "the download answered 0 but the flash does not hold the image");
                return;
            }
            c.Result(1);
            c.Expect(c.Said("*** Error: Flash Write Failed at 0000\n"), "texts " + Join(c.texts));
            c.Expect(!c.SaidStarting("Flash Write Done"), "\"Flash Write Done\" said: " + Join(c.texts));
            // A download that breaks off still has to leave debug mode.
            if (c.Present()) c.Expect(!c.w.probe->InDebugMode(), "the probe was left in debug mode");
        };
        rows.push_back(row);
    }
    {
        // Recognised by the page number 5 in its parameter. The image itself went over without
        // trouble, so whatever fails here concerns the check alone.
        Row row = MakeRow("CRC query", RequestClass::Query, ProbeCommand::FlashImage, kImageLastPage, PrepareDownload,
                          Download, nullptr, {{kWrongStatus, kNoStatus}, {kLockHeld, kSharesTransferWait}});
        row.expect = [](const Check& c) {
            c.Result(1);
            c.Expect(!c.SaidStarting("Flash Write Done"), "\"Flash Write Done\" said: " + Join(c.texts));
            c.Expect(!c.SaidStarting("Flash Verify Done"), "\"Flash Verify Done\" said: " + Join(c.texts));
            // With a CRC that was read but does not match, the verify is what failed. If no CRC
            // came at all the download is reported as a failed write. An emptied answer reads as a
            // CRC of 0 and belongs to the first group.
            if (c.fault == kWrongCrc || c.fault == kGarbled) {
                c.Expect(c.SaidStarting("crc error! crc:0x"), "no \"crc error!\" text: " + Join(c.texts));
                c.Expect(c.Said("*** Error: Flash Verify Failed at 0000\n"), "texts " + Join(c.texts));
            } else {
                c.Expect(c.Said("*** Error: Flash Write Failed at 0000\n"), "texts " + Join(c.texts));
            }
            if (c.Present()) c.Expect(!c.w.probe->InDebugMode(), "the probe was left in debug mode");
            c.Log(c.Timeout() ? std::vector<std::string>{"HID read timed out\r\n"} : std::vector<std::string>{});
        };
        rows.push_back(row);
    }
    // A refresh: the PC the IDE shows; the target moved since the last one.
    {
        Row row = MakeRow(
            "PC read", RequestClass::Query, ProbeCommand::ProgramCounter, std::nullopt,
            [](World& w, Cell& cell) {
                StartAndShowPc(w, cell);
                // The target moves without the IDE knowing, from 0x0100 to 0x0123. A kept value
                // and a newly read one can thus be told apart.
                w.Target().SetPc(0x0123);
            },
            [](World& w) {
                return Outcome{w.driver.AG_GoStep(kGoStepRefresh, 0, nullptr), 0, {}};
            },
            nullptr, {{kWrongStatus, kNoStatus}, {kWrongCrc, kNoCrc}, {kGarbled, kAnyPc}});
        row.expect = [](const Check& c) {
            c.Result(0);
            // A PC that could not be read keeps the last one read.
            c.Expect(c.w.host.pcCell == CodeAddress(0x0100),
                     "PC shown " + Hex(c.w.host.pcCell) + ", expected the last one read");
            // A failed PC read must not stop the refresh: the registers are still read, and ACC
            // and SP are sampled to prove it.
            if (c.Present()) {
                const RegisterCache& r = c.w.driver.registers.cache;
                c.Expect(r.acc == c.w.Target().Sfr()[0xE0 - 0x80] && r.sp == c.w.Target().Sfr()[0x81 - 0x80],
                         "the registers read after the PC are not the target's");
            }
            std::vector<std::string> log;
            // The order is part of the check: the time-out line of the link comes first, then the
            // line of ReadPC().
            if (c.Timeout()) log.push_back("HID read timed out\r\n");
            if (c.fault == kWriteFails || c.fault == kUnplugged) log.push_back("ReadPC error! WriteFile\r\n");
            if (c.fault == kReadFails || c.Timeout()) log.push_back("ReadPC error! ReadFile\r\n");
            c.Log(log);
        };
        rows.push_back(row);
    }
    const std::map<Fault, std::string> kMemoryNotApplicable{{kWrongStatus, kNoStatus}, {kWrongCrc, kNoCrc}};
    // The addresses and lengths stay inside each memory: 128 bytes for DATA and SFR, and 256 for
    // the others. The lengths are whole multiples of 64, as the number of answer reports is worked
    // out by a plain division.
    for (const MemoryRead& read :
         {MemoryRead{"read code", ProbeCommand::Code, CodeAddress(0x0400), 256, "ReadCode 01 error:lastError %u\r\n",
                     "ReadCode 02 error: lastError %u. line:1122\r\n"},
          MemoryRead{"read data", ProbeCommand::Data, DataAddress(0), 128, "ReadData error:lastError %u\r\n", nullptr},
          MemoryRead{"read sfr", ProbeCommand::Sfr, DataAddress(0x80), 128, nullptr, nullptr},
          MemoryRead{"read idata", ProbeCommand::Idata, IdataAddress(0), 256, nullptr, nullptr},
          MemoryRead{"read xdata", ProbeCommand::Xdata, XdataAddress(0x1000), 256, nullptr, nullptr}}) {
        Row row = MemoryReadRow(read);
        row.notApplicable = kMemoryNotApplicable;
        rows.push_back(row);
    }
    // A memory write of 256 bytes of CODE: the request and four data
    // reports; a write failure strikes the request, then the second report.
    {
        Row row = MakeRow(
            "WriteCode", RequestClass::WriteData, ProbeCommand::Code, std::nullopt, StartSession,
            [](World& w) {
                std::vector<std::uint8_t> bytes(256);
                // Runs through all 256 values in an order of its own, so a block that is missing
                // or stored twice gives a difference.
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ i);
                Outcome o;
                o.result = w.host.WriteMemory(CodeAddress(0x0200), bytes, &o.error);
                o.bytes = bytes;
                return o;
            },
            nullptr, NoAnswerFaults());
        // Lets the request and the first data report pass and strikes the second.
        row.dataWriteAfter = 2;
        row.expect = [](const Check& c) {
            auto code = c.w.Target().Code();
            if (c.o.result == 0) {
                c.Expect(std::equal(c.o.bytes.begin(), c.o.bytes.end(), code.begin() + 0x200),
                         "the write answered 0 but code memory does not hold the bytes");
                return;
            }
            c.Result(5);
            c.Expect(c.o.error == 1, "error word " + std::to_string(c.o.error));
            if (c.fault == kWriteFails) {
                // The two variants of a write failure are told apart by their line: the code 31
                // appears for the request only. A held lock leaves no line at all, though result
                // and error word are the same.
                c.Log({c.dataReport ? "WriteCode error \r\n" : "WriteCode error lastError: 31\r\n"});
            } else if (c.fault == kUnplugged) {
                c.Log({"WriteCode error lastError: 1167\r\n"});
            } else {
                c.Log({});
            }
        };
        rows.push_back(row);
    }
    // A data report of a 256-byte CODE write that its second try could not
    // write either: the probe still counts on the rest of the announced data
    // and would take the next requests for it. Nothing else may go out until
    // it has them; a read right after delivers the truth.
    {
        Row row = MakeRow(
            "WriteCode data x2", RequestClass::WriteData, ProbeCommand::Code, std::nullopt, StartSession,
            [](World& w) {
                std::vector<std::uint8_t> bytes(256);
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x3C ^ i);
                Outcome o;
                o.result = w.host.WriteMemory(CodeAddress(0x0200), bytes, &o.error);
                return o;
            },
            nullptr, With(With(NoAnswerFaults(), kUnplugged, kDataNotApart), kLockHeld, kDataNotApart));
        row.dataWriteAfter = 2;
        // The report and its repetition both fail, so one of four is delivered and three stay
        // owed, which is what the log line says.
        row.dataWriteTries = 2;
        row.expect = [](const Check& c) {
            c.Result(5);
            c.Expect(c.o.error == 1, "error word " + std::to_string(c.o.error));
            c.Log({"Data reports owed to the probe: 3 of 4, sent before the next request\r\n", "WriteCode error \r\n"});
            std::vector<std::uint8_t> bytes;
            std::uint32_t error = 0;
            // This read is the next request. Before it can go out the three reports that are owed
            // must be sent, or the probe would store the request as data and never answer it.
            const std::uint32_t result = c.w.host.ReadMemory(CodeAddress(0x0600), bytes, 64, &error);
            auto code = c.w.Target().Code();
            c.Expect(result == 0 && std::equal(bytes.begin(), bytes.end(), code.begin() + 0x600),
                     "a read after the write answered " + std::to_string(result) + " or delivered other bytes");
            bool untouched = true;
            // Code memory starts out as i * 7 + 3. The write ends at 0x200 + 256 = 0x300, so
            // everything from there on must still show that pattern.
            for (std::size_t i = 0x300; i < code.size(); ++i)
                untouched &= code[i] == static_cast<std::uint8_t>(i * 7 + 3);
            c.Expect(untouched, "code memory beyond the write changed: a request was taken for data");
            c.Expect(!c.w.probe->AwaitingData(), "the probe still waits for data reports");
        };
        rows.push_back(row);
    }
    // The breakpoints a go pushes before and takes off after.
    {
        // Aimed by address at the one breakpoint the go pushes to the probe first.
        Row row = MakeRow("set breakpoint", RequestClass::Breakpoint, ProbeCommand::SetBreakpoint, 0x0110,
                          goSetup(CodeAddress(0x0110)), Go, nullptr, NoAnswerFaults());
        row.polls = 2;
        row.expect = [](const Check& c) {
            c.Result(0);
            // Starting without it would let the target run past the place where the user wants to
            // stop, so the go has to be given up.
            c.Expect(c.w.Target().StepsExecuted() == 0, "the target was started without its breakpoint");
            c.TargetStopped();
            c.PcIsTheTruth(CodeAddress(0x0100));
            if (c.Present()) c.Expect(c.w.probe->Breakpoints().empty(), "a breakpoint stayed on the probe");
        };
        rows.push_back(row);
    }
    {
        // Strikes after the run, so the go itself has done its work and must show 0x0110. Whether
        // the breakpoint is gone from the probe is left to Recover(), which looks after the
        // session end.
        Row row = MakeRow("clear breakpoint", RequestClass::Breakpoint, ProbeCommand::ClearBreakpoint, 0x0110,
                          goSetup(CodeAddress(0x0110)), Go, nullptr, NoAnswerFaults());
        row.polls = 2;
        row.expect = [](const Check& c) {
            c.Result(0);
            c.TargetStopped();
            c.PcIsTheTruth(CodeAddress(0x0100));
            if (c.Present()) c.Expect(c.w.host.pcCell == CodeAddress(0x0110), "the go did not stop at its breakpoint");
        };
        rows.push_back(row);
    }
    return rows;
}

// --- Running a cell ----------------------------------------------------------

struct Variant {
    std::string name;
    // Number of aimed writes that still pass; 0 strikes the request itself, and anything above it
    // one of the data reports.
    unsigned writeAfter = 0;
    unsigned lateMs = 0;
    bool unplugFirst = false;  // the device is gone before the operation starts
};

// Splits a cell into the ways its fault can strike; one that needs no split gets a single variant
// without a name. The row with two tries has to be tested first, because it also meets the next
// condition and would then wrongly get a variant for its request.
std::vector<Variant> VariantsOf(const Row& row, Fault fault) {
    if (fault == kWriteFails && row.dataWriteTries > 1) {
        return {{"data report " + std::to_string(row.dataWriteAfter) + " and its second try", row.dataWriteAfter, 0}};
    }
    if (fault == kWriteFails && row.dataWriteAfter != 0) {
        return {{"request", 0, 0}, {"data report " + std::to_string(row.dataWriteAfter), row.dataWriteAfter, 0}};
    }
    if (fault == kLate) return {{"30 ms", 0, 30}, {"300 ms", 0, 300}, {"1.5 s", 0, 1500}};
    if (fault == kUnplugged && row.unplugFirst) return {{"gone before", 0, 0, true}, {"gone at the request", 0, 0}};
    return {{"", 0, 0}};
}

// The wait for the link lock just before the operation's request first
// goes out, counted from the operation's start: found on a fault-free run.
int LockWaitBeforeRequest(const Row& row) {
    World w;
    Cell ignored;
    row.setup(w, ignored);
    // Aims at no wait and starts the count again after the setup, so that only waits of the
    // operation are numbered.
    w.platform.AimAtWait(0);
    int found = 0;
    w.line.beforeWrite = [&](const std::uint8_t* report) {
        // Keeps the count at the first matching request; later ones, such as further polls, must
        // not move it. If none matches, 0 is returned and RunVariant() reports it.
        if (found == 0 && row.Matches(report)) found = w.platform.Waits();
    };
    row.run(w);
    // The hook refers to locals that are destroyed before the world is, so it must not be there
    // any more when the world closes down.
    w.line.beforeWrite = nullptr;
    return found;
}

// Injects the fault; the flag it returns tells whether it met its request.
std::shared_ptr<bool> Inject(World& w, const Row& row, Fault fault, const Variant& variant, int lockWait) {
    // Shared, because the hook set below sets the flag long after this function has returned.
    auto struck = std::make_shared<bool>(false);
    // From here on the simulated faults count only requests that match. A write failure may be
    // aimed at another class than the rest, as the step does with its control request.
    w.probe->AimFaultsAt(fault == kWriteFails ? row.writeClass.value_or(row.requestClass) : row.requestClass,
                         row.command, row.parameter);
    switch (fault) {
        case kWriteFails:
            // 31 is the error code that comes back in the log lines. The repeat count applies only
            // to data reports; the request itself fails once.
            w.probe->FailNextWrites(variant.writeAfter != 0 ? row.dataWriteTries : 1, 31, variant.writeAfter);
            break;
        case kReadFails: w.probe->FailNextReads(1); break;
        case kNoAnswer: w.probe->DropAnswers(true); break;
        case kWrongStatus: w.probe->ReportFalseRunStatus(row.statusAnswers, 3); break;
        case kWrongCrc: w.probe->CorruptCrcAnswers(1, 0x5A5A); break;
        case kGarbled:
            if (row.answerReports > 1) {
                // Of four answers the first passes and three are lost, so the reader is left
                // waiting for the rest.
                w.probe->GarbleAnswers(row.answerReports - 1, sim::Garble::Lost, 1);  // a short answer
            } else {
                w.probe->GarbleAnswers(row.statusAnswers, sim::Garble::Zeros);  // an empty one
            }
            break;
        case kUnplugged:
            // The device is already gone when the operation starts, so there is no request to wait
            // for and the fault counts as met at once.
            if (variant.unplugFirst) {
                w.probe->Unplug();
                *struck = true;
                break;
            }
            [[fallthrough]];
        case kLate: {
            // Acts in the moment the matching request is about to go out. World and row are held
            // by reference and live in the caller until the cell is done, while the variant is
            // copied.
            w.line.beforeWrite = [&w, &row, fault, variant, struck](const std::uint8_t* report) {
                // The first match takes the fault. Later requests of the same kind, such as
                // repeated polls, pass untouched.
                if (*struck || !row.Matches(report)) return;
                *struck = true;
                if (fault == kUnplugged) {
                    w.probe->Unplug();
                } else {
                    w.line.HoldNextAnswer(variant.lateMs);
                }
            };
            break;
        }
        // Makes the wait with this number fail, the one that LockWaitBeforeRequest() found just
        // ahead of the request.
        case kLockHeld: w.platform.AimAtWait(lockWait); break;
        default: break;
    }
    return struck;
}

// With the faults gone: the session ends within its bound and leaves the
// probe as the driver thinks, a new one starts, and a real exchange tells
// the truth.
void Recover(World& w, Cell& cell) {
    // Everything that was injected goes first: faults, held answers, both hooks and the aimed lock
    // wait. Left in place, one of them would strike the recovery and be taken for damage that the
    // driver had done.
    w.probe->ClearFaults();
    w.line.Release();
    w.line.beforeWrite = nullptr;
    w.fake.onSleep = nullptr;
    w.platform.AimAtWait(0);
    // The checks after the session end concern the probe that met the fault, while w.probe may be
    // replaced in the next line.
    const std::shared_ptr<sim::SimulatedProbe> old = w.probe;
    // A pulled probe stays away, so another one is plugged in. Otherwise the next session would
    // have nothing to connect to.
    if (!old->Present()) w.probe = w.AddProbe();
    const std::uint64_t before = w.VirtualMs();
    w.driver.AG_Init(kInitEndSession, nullptr);
    const std::uint64_t took = w.VirtualMs() - before;
    // At most 4000 ms for a go to leave plus 5100 ms for one fault, 9100 ms together on the line's
    // clock.
    cell.Expect(took <= kRunEndGiveUpMs + kOneFaultMs, "the session end waited " + std::to_string(took) + " ms");
    if (old->Present()) {
        std::string left;
        for (std::uint16_t a : old->Breakpoints()) left += " " + Hex(a).substr(4);
        // The old session has to clean up by its end at the latest, including a breakpoint whose
        // removal was lost during the operation.
        cell.Expect(left.empty(), "breakpoints left on the probe after the session end:" + left);
        cell.Expect(!old->AwaitingData(), "the probe still waits for data reports after the session end");
    }
    if (w.driver.AG_Init(kInitStartSession, nullptr) != 0) {
        cell.problems.push_back("the next session did not start");
        // Without a session the checks below would only add problems that follow from this one.
        return;
    }
    w.driver.AG_GoStep(kGoStepRefresh, 0, nullptr);
    cell.Expect(w.host.pcCell == w.TruePc(),
                "next session: PC shown " + Hex(w.host.pcCell) + ", the target is at " + Hex(w.TruePc()));
    std::vector<std::uint8_t> bytes;
    std::uint32_t error = 0;
    // 256 bytes arrive in four reports. An answer left over from the old session would shift them,
    // and the comparison would show it.
    const std::uint32_t result = w.host.ReadMemory(CodeAddress(0x0800), bytes, 256, &error);
    auto code = w.Target().Code();
    cell.Expect(result == 0 && std::equal(bytes.begin(), bytes.end(), code.begin() + 0x800),
                "next session: a code read answered " + std::to_string(result) + " or delivered other bytes");
    w.driver.AG_Init(kInitEndSession, nullptr);
}

// Runs one variant from beginning to end in a world of its own. The order matters: the fault is
// injected after the setup so that it can't strike there, both clocks are started after that, and
// Recover() comes last because it clears the faults and changes the probe that the checks have to
// look at.
void RunVariant(const Row& row, Fault fault, const Variant& variant, int lockWait, Cell& cell) {
    World w;
    row.setup(w, cell);
    // The four sizes mark where the operation begins. Lines, texts, boxes and callbacks before
    // them belong to the setup.
    const std::size_t logStart = w.fake.ErrorLog().size();
    const std::size_t textStart = w.host.outputs.size();
    const std::size_t boxStart = w.host.boxes.size();
    const std::size_t callStart = w.host.callbacks.size();
    const std::shared_ptr<bool> struck = Inject(w, row, fault, variant, lockWait);
    const std::uint64_t virtualStart = w.VirtualMs();
    // Waits for reports pass on the line's clock without taking real time. A held lock is really
    // waited for, so that cell needs this second clock.
    const auto realStart = std::chrono::steady_clock::now();
    const Outcome o = row.run(w);
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
    const std::uint64_t virtualMs = w.VirtualMs() - virtualStart;

    // Bounded: on the line's clock, or once the real lock wait.
    const std::uint64_t bound = kOneFaultMs + std::uint64_t{row.polls} * kPollMs;
    // kOneFaultMs is 2000 + 1500 + 1600 = 5100 ms. A plain go adds two polls and may take 5700 ms,
    // the go with five polls 6600 ms.
    cell.Expect(virtualMs <= bound,
                "waited " + std::to_string(virtualMs) + " ms, more than " + std::to_string(bound) + " ms");
    // Every report and every lock wait is given exactly its bound (0: none).
    const unsigned reportMs = w.line.LongestTimeoutMs();
    cell.Expect(reportMs == 0 || reportMs == kReportGiveUpMs,
                "a report was given " + std::to_string(reportMs) + " ms, not 2000 ms");
    const unsigned lockMs = w.platform.LongestWaitMs();
    cell.Expect(lockMs == 0 || lockMs == kLockGiveUpMs,
                "a lock wait of " + std::to_string(lockMs) + " ms, not 1000 ms");
    if (fault == kUnplugged || fault == kLate) {
        // Makes sure that the cell tested something. A fault that never struck would otherwise
        // pass as an operation that survived it.
        cell.Expect(*struck, "the fault never met the operation's request");
        if (fault == kLate) cell.Expect(w.line.AnswersHeld() == 1, "no answer was held back");
    } else if (fault != kLockHeld) {
        cell.Expect(w.probe->FaultsStruck() > 0, "the fault never met the operation's request");
    }
    if (fault == kLockHeld) {
        // The position came from a run without faults. If the operation now takes the lock in
        // another order the aim misses, and the cell fails here instead of passing unproved.
        cell.Expect(lockWait > 0 && !w.platform.AimMissed(), "the held lock never met the operation");
        // Exactly one wait may give up. A second one would mean that the driver ran into its own
        // lock or waited again for the same request.
        cell.Expect(w.platform.FailedWaits() == 1,
                    std::to_string(w.platform.FailedWaits()) + " lock waits gave up, expected the one");
        cell.Expect(realMs < kLockGiveUpMs + 4000, "took " + std::to_string(realMs) + " ms with the lock held");
    } else {
        cell.Expect(w.platform.FailedWaits() == 0, "a lock wait gave up");
    }

    // The members are filled in their order of declaration, so a new member of Check has to be
    // placed with this line in mind. The four empty lists are filled just below.
    Check check{w, fault, variant.writeAfter != 0, variant.unplugFirst, o, cell, {}, {}, {}, {}};
    const auto log = w.fake.ErrorLog();
    check.log.assign(log.begin() + static_cast<std::ptrdiff_t>(logStart), log.end());
    const auto texts = w.host.OutputTexts();
    check.texts.assign(texts.begin() + static_cast<std::ptrdiff_t>(textStart), texts.end());
    check.boxes.assign(w.host.boxes.begin() + static_cast<std::ptrdiff_t>(boxStart), w.host.boxes.end());
    for (std::size_t i = callStart; i < w.host.callbacks.size(); ++i) {
        // Other callbacks are ignored; only the command lines, such as "U $", are compared by the
        // rows.
        if (w.host.callbacks[i].code == kCallbackCommandLine)
            check.commandLines.push_back(w.host.callbacks[i].commandLine);
    }
    row.expect(check);
    Recover(w, cell);
}

// --- The matrix --------------------------------------------------------------

TEST(FaultMatrix, EveryOperationSurvivesEveryFault) {
    const std::vector<Row> rows = Rows();
    enum class Mark { Ok, Fail, NotApplicable };
    std::vector<std::array<Mark, kFaultCount>> marks(rows.size());
    std::vector<std::string> failures;
    // reason -> the rows it holds for, each with its columns, in row order
    std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> legend;

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        for (int f = 0; f < kFaultCount; ++f) {
            const Fault fault = static_cast<Fault>(f);
            // Such a cell is not run. Its reason becomes a key of the legend, so rows that share a
            // reason are listed together.
            if (auto na = row.notApplicable.find(fault); na != row.notApplicable.end()) {
                marks[r][f] = Mark::NotApplicable;
                auto& rowsOfReason = legend[na->second];
                // Rows are visited one after the other, so if this row is already listed under the
                // reason it is the last entry. The heading is then added to it and no second entry
                // is made.
                if (rowsOfReason.empty() || rowsOfReason.back().first != row.name)
                    rowsOfReason.push_back({row.name, {}});
                rowsOfReason.back().second.push_back(kFaultHeadings[f]);
                continue;
            }
            // Costs a full run without faults, so it is done only for the column that needs the
            // number.
            const int lockWait = fault == kLockHeld ? LockWaitBeforeRequest(row) : 0;
            Cell cell;
            // All variants of a cell share one mark: a single bad one makes it FAIL. The name in
            // front of the problem tells which one it was.
            for (const Variant& variant : VariantsOf(row, fault)) {
                Cell one;
                RunVariant(row, fault, variant, lockWait, one);
                for (const std::string& p : one.problems) {
                    cell.problems.push_back(variant.name.empty() ? p : variant.name + ": " + p);
                }
            }
            marks[r][f] = cell.problems.empty() ? Mark::Ok : Mark::Fail;
            for (const std::string& p : cell.problems) failures.push_back(row.name + " x " + kFaultNames[f] + ": " + p);
        }
    }

    std::ostringstream table;
    table << "\nFault matrix (ok: passed, FAIL: failed, -: does not apply)\n";
    char cellText[32];
    // An empty name leaves the corner above the row names blank. Names take 18 places and columns
    // 8; a longer name would push its line out of step, and the buffer cuts at 31 characters.
    std::snprintf(cellText, sizeof cellText, "%-18s", "");
    table << cellText;
    for (const char* heading : kFaultHeadings) {
        std::snprintf(cellText, sizeof cellText, "%-8s", heading);
        table << cellText;
    }
    table << "\n";
    int passed = 0, failed = 0, skipped = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::snprintf(cellText, sizeof cellText, "%-18s", rows[r].name.c_str());
        table << cellText;
        for (Mark m : marks[r]) {
            const char* text = m == Mark::Ok ? "ok" : m == Mark::Fail ? "FAIL" : "-";
            (m == Mark::Ok ? passed : m == Mark::Fail ? failed : skipped)++;
            std::snprintf(cellText, sizeof cellText, "%-8s", text);
            table << cellText;
        }
        table << "\n";
    }
    table << passed << " passed, " << failed << " failed, " << skipped << " do not apply\n";
    table << "Columns:";
    for (int f = 0; f < kFaultCount; ++f) table << (f ? "; " : " ") << kFaultHeadings[f] << ": " << kFaultNames[f];
    table << ".\nA write failure strikes the request, and for the image and WriteCode also a data report in the\n"
             "middle; a garbled answer is a short one for memory reads (only the first answer report comes)\n"
             "and an emptied one for status, identity and CRC answers; the device goes as the request goes\n"
             "out (for connect also before the search); the lock is held for the wait just before the request.\n";
    table << "Why a cell does not apply:\n";
    // The map is sorted by the text of the reason, while the rows under each reason stay in table
    // order.
    for (const auto& [reason, rowsOfReason] : legend) {
        table << "  - " << reason << ":";
        for (std::size_t i = 0; i < rowsOfReason.size(); ++i) {
            table << (i ? "; " : " ") << rowsOfReason[i].first << " (";
            for (std::size_t k = 0; k < rowsOfReason[i].second.size(); ++k) {
                table << (k ? ", " : "") << rowsOfReason[i].second[k];
            }
            table << ")";
        }
        table << "\n";
    }
    // Printed before any failure is raised, so the whole matrix stands above the single messages.
    std::cout << table.str() << std::flush;
    // ADD_FAILURE() doesn't end the test, so each problem gets a message of its own.
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace zelkar::reliability
