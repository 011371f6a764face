// Writes seed inputs for export_sequence_fuzzer: sessions as the IDE plays
// them (a debug session, a flash download, the dialogs, breakpoints with
// pass counts and a stop during a go, a probe in trouble), each scripted by
// the names of its choices and written as the bytes from which libFuzzer's
// FuzzedDataProvider gives the same choices. Every seed is read back through
// the fuzzer's own input and must make the same choices.
//
//   export_sequence_seeds OUTPUT_DIR
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/export_sequence_session.h"

namespace {

using zelkar::fuzz::Op;
using namespace zelkar;  // the IDE protocol's names

// One call of the session with the answers scripted for it. Each name has its own queue, so names
// may stand in any order, while the values of one name are handed out front first: "dialog.action"
// {2, 0} answers 2 the first time it is asked for and 0 the second. A name the session does not
// ask for stays unused and is not reported.
struct Step {
    Op op;
    std::map<std::string, std::deque<std::int64_t>> values;  // by name, in the order taken
    std::map<std::string, std::deque<std::string>> texts;
};

using Choice = std::pair<std::string, std::string>;  // name, value as text

// Choices from a script; what is not scripted takes the lowest value. Every
// choice is also encoded as FuzzedDataProvider reads it: numbers from the
// end of the data backwards, most significant byte first; texts from the
// front, a backslash doubled and ended by a backslash and another byte.
class ScriptedInput {
public:
    // Works on its own copies, because Range and Text empty the queues as they answer. steps_ must
    // keep its size from here on, as current_ points into it.
    ScriptedInput(Step setup, std::vector<Step> steps) : setup_(std::move(setup)), steps_(std::move(steps)) {}

    // Counts steps where the fuzzer's input counts bytes. The two agree because each step writes
    // at least one byte for its op, so data remains as long as a step does.
    bool More() const { return next_ < steps_.size(); }

    // Taking a new step needs More to have said yes. A call during a go takes no step: its op and
    // its arguments come from the queues of the step already running.
    Op NextOp() {
        if (betweenCall_) {
            // A call of another thread during the current step's go.
            betweenCall_ = false;
            // The same type and bounds as ConsumeEnum uses, so the same number of bytes is
            // written.
            return static_cast<Op>(Range<std::uint32_t>("between.op", 0, static_cast<std::uint32_t>(Op::kMaxValue)));
        }
        // From here on Range and Text answer from this step. Before the first step they answer
        // from setup_, whose op is not written.
        current_ = &steps_[next_++];
        return static_cast<Op>(Encode<std::uint32_t>("op", static_cast<std::uint32_t>(current_->op), 0,
                                                     static_cast<std::uint32_t>(Op::kMaxValue)));
    }

    // Answers with the next scripted value, or min if none is left, and encodes it. The value is
    // clamped first because the bytes can only stand for a number within the bounds: between 0 and
    // 7, a scripted 9 becomes 7.
    template <typename T>
    T Range(const char* name, T min, T max) {
        Step& step = current_ != nullptr ? *current_ : setup_;
        std::int64_t wanted = static_cast<std::int64_t>(min);
        auto found = step.values.find(name);
        if (found != step.values.end() && !found->second.empty()) {
            wanted = found->second.front();
            found->second.pop_front();
        }
        T value = static_cast<T>(wanted);
        // The signed test comes on top of the one in T: with an unsigned T and a min of 0, a
        // scripted -1 is cast to the largest T and would end up as max; compared as signed it
        // becomes min.
        if (wanted < static_cast<std::int64_t>(min) || value < min) value = min;
        if (value > max) value = max;
        const T taken = Encode<T>(name, value, min, max);
        // After a 3 the next op belongs to a call made during the go, so NextOp must not move on
        // to the next step. TracedInput::Range keeps the same rule; change both together, or the
        // traces name that op differently.
        if (std::string(name) == "between.call" && taken == 3) betweenCall_ = true;
        return taken;
    }

    // An unscripted text is empty. maxLength counts characters before escaping, as the reader
    // counts them, so the bytes written may be more than that.
    std::string Text(const char* name, std::size_t maxLength) {
        Step& step = current_ != nullptr ? *current_ : setup_;
        std::string text;
        auto found = step.texts.find(name);
        if (found != step.texts.end() && !found->second.empty()) {
            text = found->second.front().substr(0, maxLength);
            found->second.pop_front();
        }
        // A lone backslash would end the text for the reader: a\b is written as a, two backslashes
        // and b.
        for (char c : text) {
            front_.push_back(static_cast<std::uint8_t>(c));
            if (c == '\\') front_.push_back('\\');
        }
        // A text of full length gets no end mark, since the reader stops by count and would take
        // the two bytes for the next text. The E could be any byte but a backslash.
        if (text.size() < maxLength) {
            front_.push_back('\\');
            front_.push_back('E');
        }
        trace.push_back({name, text});
        return text;
    }

    // back_ holds the number bytes in the order they are read, and the reader starts at the end,
    // so they are appended reversed: the first number chosen lies at the very end of the data.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> data = front_;
        data.insert(data.end(), back_.rbegin(), back_.rend());
        return data;
    }

    // Choices in the order asked, numbers in decimal and texts without their escapes, so that main
    // can compare it directly with TracedInput's.
    std::vector<Choice> trace;

private:
    // Must write as many bytes as ConsumeIntegralInRange reads for the same T, min and max; one
    // too many or too few shifts the numbers after it. value must already lie within the bounds.
    template <typename T>
    T Encode(const char* name, T value, T min, T max) {
        // Unsigned subtraction gives the right span for a negative min too: -5 to 10 gives 15.
        const std::uint64_t range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        const std::uint64_t result = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(min);
        unsigned bytes = 0;
        // The length follows from the range, not from the value: 0 to 1000 takes two bytes, as
        // 1000 >> 8 is 3 and 1000 >> 16 is 0. A range of a single value takes none.
        for (std::size_t offset = 0; offset < sizeof(T) * 8 && (range >> offset) > 0; offset += 8) ++bytes;
        // In that range 300 (0x012C) pushes 0x01, then 0x2C. Once Bytes has reversed them, 0x01 is
        // read first and shifted up, which gives 0x012C again.
        for (unsigned i = bytes; i > 0; --i) back_.push_back(static_cast<std::uint8_t>(result >> (8 * (i - 1))));
        trace.push_back({name, std::to_string(static_cast<long long>(value))});
        return value;
    }

    Step setup_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Step* current_ = nullptr;
    // Set by a "between.call" of 3 and used up by the next NextOp.
    bool betweenCall_ = false;
    std::vector<std::uint8_t> front_;
    std::vector<std::uint8_t> back_;
};

// The fuzzer's input, noting its choices.
class TracedInput {
public:
    // Reads the caller's bytes in place, so they must outlive this object. Its provider calls must
    // stay those of the fuzzer's own input, or the readback proves nothing about the fuzzer.
    TracedInput(const std::uint8_t* data, std::size_t size) : data_(data, size) {}
    bool More() { return data_.remaining_bytes() > 0; }
    Op NextOp() {
        const Op op = data_.ConsumeEnum<Op>();
        // The name is compared along with the number, so it must be the one ScriptedInput notes in
        // the same place.
        trace.push_back({betweenCall_ ? "between.op" : "op", std::to_string(static_cast<unsigned>(op))});
        betweenCall_ = false;
        return op;
    }
    template <typename T>
    T Range(const char* name, T min, T max) {
        const T value = data_.ConsumeIntegralInRange<T>(min, max);
        trace.push_back({name, std::to_string(static_cast<long long>(value))});
        if (std::string(name) == "between.call" && value == 3) betweenCall_ = true;
        return value;
    }
    std::string Text(const char* name, std::size_t maxLength) {
        std::string text = data_.ConsumeRandomLengthString(maxLength);
        trace.push_back({name, text});
        return text;
    }
    std::vector<Choice> trace;

private:
    FuzzedDataProvider data_;
    bool betweenCall_ = false;
};

// Maps left out are empty, so the choices of such a step take their lowest value and its texts are
// empty.
Step S(Op op, std::map<std::string, std::deque<std::int64_t>> values = {},
       std::map<std::string, std::deque<std::string>> texts = {}) {
    return Step{op, std::move(values), std::move(texts)};
}

// Plain numbers as the session takes them for this choice. The readback compares numbers only, so
// it does not notice if one comes to mean another space.
constexpr std::int64_t kCode = 0, kXdata = 1, kPdata = 2, kData = 3, kIdata = 4;  // address.space

// name becomes the file's name and must differ between seeds, or a later one overwrites an earlier
// one. setup answers what the session asks before its first step.
struct Seed {
    const char* name;
    Step setup;
    std::vector<Step> steps;
};

// Scripts hold only what matters to them; the rest falls to the lowest value. In the go of
// breakpoints_stop_during_go, "between.call" {3, 3, 0} with "between.op" {13, 15} makes op 13,
// then op 15, then no further op from that queue. Those two are bare positions in Op and must be
// adjusted by hand if its order changes.
std::vector<Seed> Seeds() {
    // Shared by all the seeds. Only its values count; the op is there because a Step needs one.
    const Step setup = S(Op::HandOverCells, {{"setup.instructionsPerPoll", {256}}});
    const std::string options = "-S1 -B115200 -O1792";
    return {
        {"debug_session",
         setup,
         {S(Op::HandOverCells),
          S(Op::HandOverOptions, {}, {{"options", {options}}}),
          S(Op::StartSession),
          S(Op::MemAtt, {{"code", {kMemAttMap}},
                         {"map.lengthHow", {0}},
                         {"map.length", {128}},
                         {"address.how", {2}},
                         {"address.space", {kData}},
                         {"address.offset", {0x80}}}),
          S(Op::MemAtt, {{"code", {kMemAttWordAddress}}, {"address.space", {kCode}}, {"address.offset", {0x0100}}}),
          S(Op::MarkAttributeWord, {{"word.value", {0x000B}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {300}}, {"address.space", {kCode}}, {"address.offset", {0}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {64}}, {"address.space", {kXdata}}, {"address.offset", {0x10}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {16}}, {"address.space", {kPdata}}, {"address.offset", {0x20}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {128}}, {"address.space", {kData}}, {"address.offset", {0}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {128}}, {"address.space", {kData}}, {"address.offset", {0x80}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {256}}, {"address.space", {kIdata}}, {"address.offset", {0}}}),
          S(Op::MemAcc, {{"code", {kMemWriteCode}},
                         {"memory.count", {70}},
                         {"address.space", {kCode}},
                         {"address.offset", {0x0200}}}),
          S(Op::MemAcc,
            {{"code", {kMemWrite}}, {"memory.count", {4}}, {"address.space", {kXdata}}, {"address.offset", {0x0300}}}),
          S(Op::AddBreakpoint, {{"breakpoint.address", {0x0040}}, {"breakpoint.passCount", {2}}}),
          S(Op::BpInfo, {{"code", {kBpInfoQuery}}, {"address.how", {1}}}),
          S(Op::RegAcc, {{"code", {kRegRead}}, {"register.item", {10}}}),
          S(Op::GoStep,
            {{"code", {kGoStepStep}}, {"go.count", {3}}, {"go.stopAfterPolls", {6}}, {"go.stopAfterLockWaits", {400}}}),
          S(Op::GoStep, {{"code", {kGoStepGo}}, {"go.stopAfterPolls", {6}}, {"go.stopAfterLockWaits", {400}}}),
          S(Op::RegAcc, {{"code", {kRegRead}}, {"register.item", {10}}}),
          S(Op::RegAcc, {{"code", {kRegRead}}, {"register.item", {9}}}),
          S(Op::RegAcc, {{"code", {kRegWrite}}, {"register.item", {8}}, {"register.value", {0x55}}}),
          S(Op::AllReg, {{"code", {kRegRead}}}),
          S(Op::RegisterWindow),
          S(Op::RegisterWindow, {{"registers.edit", {1}}, {"registers.name", {2}}}),
          S(Op::HistFunc, {{"code", {kHistCount}}}),
          S(Op::HistFunc, {{"code", {kHistEntry}}, {"history.index", {4}}}),
          S(Op::Serial,
            {{"code", {kSerialWrite}}, {"serial.first", {1}}, {"serial.second", {2}}, {"serial.data", {0x41}}}),
          S(Op::GoStep, {{"code", {kGoStepRefresh}}}),
          S(Op::ResetTarget),
          S(Op::EndSession)}},
        {"flash_download",
         setup,
         {S(Op::HandOverCells), S(Op::HandOverOptions, {}, {{"options", {options}}}), S(Op::StartSession),
          S(Op::SetImage, {{"image.records", {2}},
                           {"image.length", {0x100, 0x80}},
                           {"image.from", {0, 0x100}},
                           {"image.address", {0x0000, 0x0200}}}),
          S(Op::Download),
          S(Op::GoStep, {{"code", {kGoStepGo}}, {"go.stopAfterPolls", {2}}, {"go.stopAfterLockWaits", {100}}}),
          S(Op::EndSession)}},
        {"dialogs",
         setup,
         {S(Op::HandOverCells),
          S(Op::DllUv3Cap,
            {{"cap.code", {3}},
             {"dialog.actions", {2}},
             {"dialog.action", {1, 1}},
             {"dialog.checkBox", {7, 9}},
             {"dialog.end", {0}}},
            {{"options", {options}}}),
          S(Op::DllUv3Cap,
            {{"cap.code", {0}},
             {"dialog.actions", {8}},
             {"dialog.action", {2, 2, 2, 0, 0, 0, 3, 1}},
             {"dialog.edit", {0, 1, 2}},
             {"dialog.button", {0, 6, 5}},
             {"dialog.baud", {1}},
             {"dialog.row", {15}},
             {"dialog.checkBox", {10}},
             {"dialog.end", {0}}},
            {{"options", {"-S2 -B9600 -O1024"}}, {"dialog.text", {"0f60", "4820", "0002"}}}),
          S(Op::HandOverOptions, {}, {{"options", {options}}}), S(Op::StartSession),
          S(Op::MenuEntry, {{"menu.row", {1}}}),
          S(Op::ModelessDialog, {{"modeless.action", {1}}, {"modeless.state", {1}}}), S(Op::UpdateFunction),
          S(Op::ModelessDialog, {{"modeless.action", {0}}}), S(Op::MenuEntry, {{"menu.row", {1}}}),
          S(Op::MenuEntry, {{"menu.row", {0}},
                            {"dialog.actions", {1}},
                            {"dialog.action", {3}},
                            {"dialog.row", {1}},
                            {"dialog.end", {0}}}),
          S(Op::EnumUv351, {{"code", {kEnumOptionsBlock}}}, {{"options", {"-S3-B300 -O0"}}}), S(Op::EndSession)}},
        {"breakpoints_stop_during_go",
         setup,
         {S(Op::HandOverCells), S(Op::HandOverOptions, {}, {{"options", {options}}}), S(Op::StartSession),
          S(Op::AddBreakpoint, {{"breakpoint.address", {0x0300}},
                                {"breakpoint.passCount", {4}},
                                {"breakpoint.hasCommand", {1}},
                                {"breakpoint.command", {0}}}),
          S(Op::AddBreakpoint, {{"breakpoint.address", {0x0800}}, {"breakpoint.passCount", {1}}}),
          S(Op::AddBreakpoint, {{"breakpoint.kind", {1}}, {"breakpoint.address", {0x0900}}}),
          S(Op::ChangeBreakpoint, {{"breakpoint.which", {2}}, {"breakpoint.change", {0}}}),
          S(Op::GoStep, {{"code", {kGoStepGoUntil}},
                         {"go.until", {0x0A00}},
                         {"go.stopAfterPolls", {5}},
                         {"go.stopAfterLockWaits", {400}},
                         {"between.call", {3, 3, 0}},
                         {"between.op", {13, 15}},
                         {"address.how", {1}},
                         {"breakpoint.which", {1}}}),
          S(Op::ChangeBreakpoint, {{"breakpoint.which", {1}}, {"breakpoint.change", {0}}}),
          S(Op::GoStep, {{"code", {kGoStepGo}}, {"go.stopAfterPolls", {3}}, {"go.stopAfterLockWaits", {60}}}),
          S(Op::BpInfo, {{"code", {kBpInfoDisableAll}}}), S(Op::BpInfo, {{"code", {kBpInfoKillAll}}}),
          S(Op::RemoveBreakpoint), S(Op::EndSession)}},
        {"probe_in_trouble",
         setup,
         {S(Op::HandOverCells), S(Op::HandOverOptions, {}, {{"options", {options}}}), S(Op::StartSession),
          S(Op::ProbeFault, {{"fault", {1}}, {"fault.count", {2}}}),
          S(Op::MemAcc,
            {{"code", {kMemRead}}, {"memory.count", {200}}, {"address.space", {kCode}}, {"address.offset", {0x1234}}}),
          S(Op::ProbeFault, {{"fault", {3}}}), S(Op::RegAcc, {{"code", {kRegRead}}, {"register.item", {10}}}),
          S(Op::ProbeFault, {{"fault", {4}}, {"fault.count", {4}}, {"fault.status", {3}}}),
          S(Op::GoStep, {{"code", {kGoStepGo}}, {"go.stopAfterPolls", {6}}, {"go.stopAfterLockWaits", {200}}}),
          S(Op::ProbeFault, {{"fault", {5}}, {"fault.count", {1}}}),
          S(Op::SetImage, {{"image.records", {1}}, {"image.length", {0x40}}, {"image.address", {0x0100}}}),
          S(Op::Download), S(Op::ProbeFault, {{"fault", {8}}}),
          S(Op::GoStep, {{"code", {kGoStepStep}}, {"go.count", {2}}}), S(Op::EndSession), S(Op::StartSession)}},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // A seed is written only after its readback agrees. The first failure ends the run, and files
    // of earlier seeds stay.
    for (Seed& seed : Seeds()) {
        ScriptedInput script(seed.setup, seed.steps);
        std::string said;
        {
            // The block ends this session before the bytes are taken and the second session
            // starts, so what the host said is kept in a string outside it.
            zelkar::fuzz::ExportSession<ScriptedInput> session(script);
            session.Play();
            said = session.host().AllOutput();
        }
        const std::vector<std::uint8_t> bytes = script.Bytes();

        TracedInput traced(bytes.data(), bytes.size());
        {
            zelkar::fuzz::ExportSession<TracedInput> session(traced);
            session.Play();
        }
        // Both sessions must ask the same questions in the same order, so this also fails if the
        // session depends on anything but its choices.
        if (traced.trace != script.trace) {
            std::fprintf(stderr, "%s: the bytes do not give the scripted choices\n", seed.name);
            // Runs to the end of the longer trace, with dashes for the shorter, so the first row
            // whose halves differ shows where the bytes went wrong.
            for (std::size_t i = 0; i < std::max(traced.trace.size(), script.trace.size()); ++i) {
                const Choice none{"-", "-"};
                const Choice& a = i < script.trace.size() ? script.trace[i] : none;
                const Choice& b = i < traced.trace.size() ? traced.trace[i] : none;
                std::fprintf(stderr, "  %-28s %-12s | %-28s %s\n", a.first.c_str(), a.second.c_str(), b.first.c_str(),
                             b.second.c_str());
            }
            return 1;
        }

        const std::string path = std::string(argv[1]) + "/" + seed.name;
        // The folder must exist already, as fopen does not create it; an older seed of the same
        // name is replaced.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        // Equal traces prove equal choices, not that the calls went as the seed's name says; the
        // host's output printed here shows how they went.
        std::printf("%s: %zu bytes, %zu choices\n%s\n", path.c_str(), bytes.size(), script.trace.size(), said.c_str());
    }
    return 0;
}
