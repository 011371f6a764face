// The session the export sequence fuzzer plays: the twelve exports called in
// any order with any codes, addresses, lengths, attributes and breakpoint
// records, as far as a host could legally pass them: valid pointers,
// buffers as large as their counts say, records of the host's layout,
// breakpoints linked in the host's list. A fresh driver on the simulated
// probe per input (the shared set-up, tests/common), with the IDE's cells,
// options and session left to the input, so that sessions really connect,
// step and run.
//
// Besides the exports the host may call what the driver handed it (the
// extension menu, its update function, the register window's functions),
// work the dialogs the driver shows, change its image records, and the probe
// may misbehave (failed or dropped reports, late answers, false run status,
// corrupt CRCs, unplugged). While a go runs, calls the host makes from other
// threads (a stop, breakpoint changes, refused memory and register calls)
// come between two status polls.
//
// Work per input is bounded: at most kMaxOperations calls, counts and
// lengths capped, and every step and go bounded by the host's stop button
// (fuzz_platform.h). The host steps and runs only once it has started a
// session, as the IDE does.
//
// Every choice is taken from an input source with a name (In, below): the
// fuzzer's takes them from libFuzzer's data and ignores the names; the seed
// writer's takes them from a script by name and writes the bytes that give
// the same choices.
#pragma once

#include <zelkar/zelkar_native.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/config/dialog_ids.h"
#include "fuzz/fuzz_platform.h"
#include "simprobe/plain_memory_target.h"
#include "tests/common/driver_on_simulated_probe.h"

namespace zelkar::fuzz {

enum class Op : std::uint32_t {
    HandOverCells,
    HandOverOptions,
    EnumUv351,
    InitItem,
    StartSession,
    EndSession,
    ResetTarget,
    Download,
    MemAcc,
    MemAtt,
    MarkAttributeWord,
    RegAcc,
    AllReg,
    BpInfo,
    AddBreakpoint,
    RemoveBreakpoint,
    ChangeBreakpoint,
    BreakFunc,
    GoStep,
    HistFunc,
    Serial,
    DllUv3Cap,
    MenuEntry,
    ModelessDialog,
    UpdateFunction,
    RegisterWindow,
    SetImage,
    ProbeFault,
    kMaxValue = ProbeFault,
};

constexpr int kMaxOperations = 48;
constexpr std::uint32_t kMaxAccessLength = 1100;  // more than four blocks of 256
constexpr std::size_t kMaxBreakpoints = 8;
constexpr std::uint32_t kMaxSteps = 40;

[[noreturn]] inline void ExportFault(const char* what) {
    std::fprintf(stderr, "export sequence: %s\n", what);
    std::abort();
}

// In needs: More() (another operation follows), NextOp(),
// Range<T>(name, min, max), Text(name, maxLength). The rest is built on them.
template <typename In>
class ExportSession {
public:
    explicit ExportSession(In& in) : in_(in), world_(Setup()) {
        stop_ = std::make_unique<StopButton>(platform_, calls_);
        // Calls from the host's other threads come between two polls.
        stop_->betweenPolls = [this] {
            if (Range<int>("between.call", 0, 3) == 3) RunOp(in_.NextOp(), true);
        };
        platform_.fake().fakeDialogs().onModal = [this](FakeDialogWindow& window) { WorkModal(window); };
        imageBytes_.resize(0x400);
        for (std::size_t i = 0; i < imageBytes_.size(); ++i) imageBytes_[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }

    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    void Play() {
        for (int i = 0; i < kMaxOperations && in_.More(); ++i) {
            RunOp(in_.NextOp(), false);
            CheckNoRunLeft();
        }
        // The host always ends what it started.
        calls_.AG_Init(kInitEndSession, nullptr);
        attributeWords_.clear();
        CheckNoRunLeft();
    }

    host::FakeHost& host() { return host_; }

private:
    // The shared set-up on the fuzzing platform with the chosen probe; the
    // host hands over, starts and ends what the input says.
    testing::SimulatedProbeSetup Setup() {
        testing::SimulatedProbeSetup setup;
        setup.probe.chipId = Bool("setup.smallChip") ? sim::kChipId8K : sim::kChipId32K;
        setup.probe.instructionsPerPoll = Range<unsigned>("setup.instructionsPerPoll", 1, 512);
        setup.target = [] { return std::make_unique<sim::PlainMemoryTarget>(); };
        setup.platform = [](FakePlatform& fake) { return std::make_unique<FuzzPlatform>(fake); };
        setup.handOverCells = false;
        setup.options.reset();
        setup.start = false;
        return setup;
    }

    // Between two calls of the one host thread nothing runs, and no stop is
    // left pending to swallow the next step or go.
    void CheckNoRunLeft() {
        if (driver_.flags.runInProgress) ExportFault("a step or go is still in progress after its call");
        if (driver_.flags.targetRunning) ExportFault("the target is still marked running between calls");
        if (driver_.flags.stopRequested) ExportFault("a stop is left pending after the run it was for");
    }

    // --- Choices ----------------------------------------------------------------
    template <typename T>
    T Range(const char* name, T min, T max) {
        return in_.template Range<T>(name, min, max);
    }
    template <typename T>
    T Any(const char* name) {
        return Range<T>(name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    bool Bool(const char* name) { return (Range<std::uint8_t>(name, 0, 255) & 1) != 0; }
    std::string Text(const char* name, std::size_t maxLength) { return in_.Text(name, maxLength); }

    template <typename T>
    T& Pick(const char* name, std::vector<T>& from) {
        return from[Range<std::size_t>(name, 0, from.size() - 1)];
    }

    // Mostly a code the driver knows, sometimes anything; the high half is
    // noise the driver must ignore where it looks at 16 bits.
    std::uint32_t Code(std::uint32_t lowest, std::uint32_t highest) {
        if (Range<int>("code.any", 0, 7) == 7) return Any<std::uint32_t>("code.value");
        const std::uint32_t high = Bool("code.high") ? std::uint32_t{Any<std::uint16_t>("code.highHalf")} << 16 : 0;
        return high | Range<std::uint32_t>("code", lowest, highest);
    }

    TargetAddress Address() {
        static constexpr std::uint32_t kSpaces[] = {CodeAddress(0), XdataAddress(0), PdataAddress(0), DataAddress(0),
                                                    IdataAddress(0)};
        switch (Range<int>("address.how", 0, 3)) {
            case 0: return kSpaces[Range<int>("address.space", 0, 4)] | Any<std::uint16_t>("address.offset");
            case 1:
                if (!breakpoints_.empty()) return Pick("address.breakpoint", breakpoints_)->address;
                return kSpaces[Range<int>("address.space", 0, 4)] | Any<std::uint8_t>("address.offset");
            case 2: return kSpaces[Range<int>("address.space", 0, 4)] | Any<std::uint8_t>("address.offset");
            default: return Any<std::uint32_t>("address.any");
        }
    }

    // --- One call ---------------------------------------------------------------
    void RunOp(Op op, bool duringRun) {
        if (duringRun) {
            // What another host thread may do while a go runs: no second run,
            // no session start or end, no download, no dialog.
            switch (op) {
                case Op::MemAcc:
                case Op::MemAtt:
                case Op::MarkAttributeWord:
                case Op::RegAcc:
                case Op::AllReg:
                case Op::BpInfo:
                case Op::AddBreakpoint:
                case Op::RemoveBreakpoint:
                case Op::ChangeBreakpoint:
                case Op::BreakFunc:
                case Op::HistFunc:
                case Op::Serial:
                case Op::RegisterWindow: break;
                default: stop_->Press(); return;
            }
        }
        switch (op) {
            case Op::HandOverCells: host_.HandOverCells(); break;
            case Op::HandOverOptions: host_.HandOverOptions(Text("options", 64)); break;
            case Op::EnumUv351: {
                const std::string text = Text("options", 64);
                std::memset(host_.optionsBlock.data() + kOptionStringOffset, 0, 64 + 1);
                std::memcpy(host_.optionsBlock.data() + kOptionStringOffset, text.data(), text.size());
                calls_.EnumUv351(host_.optionsBlock.data(), Code(1, 3));
                break;
            }
            case Op::InitItem: InitItem(); break;
            case Op::StartSession:
                host_.StartSession();
                sessionStarted_ = true;
                break;
            case Op::EndSession:
                host_.EndSession();
                attributeWords_.clear();  // the attribute word locations are gone
                break;
            case Op::ResetTarget: host_.ResetTarget(); break;
            case Op::Download:
                calls_.AG_Init(kInitPrepareDownload, nullptr);
                if (!Bool("download.prepareOnly")) calls_.AG_Init(kInitRunDownload, nullptr);
                break;
            case Op::MemAcc: MemAcc(); break;
            case Op::MemAtt: MemAtt(); break;
            case Op::MarkAttributeWord:
                if (!attributeWords_.empty()) *Pick("word", attributeWords_) = Any<std::uint16_t>("word.value");
                break;
            case Op::RegAcc: RegAcc(); break;
            case Op::AllReg: {
                std::uint8_t record[64];
                std::memset(record, 0x3C, sizeof record);
                calls_.AG_AllReg(Code(1, 3), record);
                for (std::uint8_t b : record) {
                    if (b != 0x3C) ExportFault("AG_AllReg touched the host's record");
                }
                break;
            }
            case Op::BpInfo: {
                const std::uint32_t code = Code(1, 12);
                AddressRecord request{Address(), 0, 0};
                calls_.AG_BpInfo(code, &request);
                break;
            }
            case Op::AddBreakpoint: AddBreakpoint(); break;
            case Op::RemoveBreakpoint: RemoveBreakpoint(); break;
            case Op::ChangeBreakpoint: ChangeBreakpoint(); break;
            case Op::BreakFunc: BreakFunc(); break;
            case Op::GoStep: GoStep(); break;
            case Op::HistFunc: {
                const std::uint32_t type = Code(0, 4);
                const std::int32_t index = Any<std::int32_t>("history.index");
                calls_.AG_HistFunc(type, index, Any<std::int32_t>("history.direction"));
                break;
            }
            case Op::Serial: {
                const std::uint32_t code = Code(0, 2);
                const std::uint32_t first = Any<std::uint32_t>("serial.first");
                const std::uint32_t second = Any<std::uint32_t>("serial.second");
                calls_.AG_Serial(code, first, second, Any<std::uint32_t>("serial.data"));
                break;
            }
            case Op::DllUv3Cap: DllUv3Cap(); break;
            case Op::MenuEntry:
                if (host_.extensionMenuCell != nullptr) host_.PickMenuEntry(Range<int>("menu.row", 0, 1));
                break;
            case Op::ModelessDialog: ModelessDialog(); break;
            case Op::UpdateFunction:
                if (host_.updateFunctionCell != nullptr) {
                    reinterpret_cast<void(ZK_CDECL*)()>(host_.updateFunctionCell)();
                }
                break;
            case Op::RegisterWindow: RegisterWindow(); break;
            case Op::SetImage: SetImage(); break;
            case Op::ProbeFault: ProbeFault(); break;
        }
    }

    void InitItem() {
        const std::uint32_t code = Code(kInitStartSession, 0x0420);
        const std::uint32_t item = CodeOf(code);
        void* argument = nullptr;
        switch (item) {
            case kInitExtensionMenu: argument = &host_.extensionMenuCell; break;
            case kInitUpdateFunction: argument = &host_.updateFunctionCell; break;
            case kInitActiveDialogCell: argument = &host_.activeDialogCell; break;
            case kInitHostWindow:
                host_.hostWindow = Bool("init.noWindow") ? 0 : host::FakeHost::kWindow;
                argument = reinterpret_cast<void*>(host_.hostWindow);
                break;
            case kInitBreakpointList: argument = &host_.breakpointHead; break;
            case kInitPcCell: argument = &host_.pcCell; break;
            case kInitHostCallback:
                // The host's callback: only the IDE side's own is a legal one.
                host_.HandOverCells();
                return;
            case kInitEndSession: attributeWords_.clear(); [[fallthrough]];
            default:
                argument = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Any<std::uint32_t>("init.argument")));
                break;
        }
        if (InitGroupOf(item) == kInitGroupSession) sessionStarted_ = true;
        calls_.AG_Init(code, argument);
    }

    void MemAcc() {
        const std::uint32_t code = Code(1, 5);
        const std::uint32_t count = Range<std::uint32_t>("memory.count", 0, kMaxAccessLength);
        // Exactly as large as the count says (at least one byte to point at).
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[count == 0 ? 1 : count]);
        for (std::uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(i * 31 + count);
        AddressRecord request{Address(), 0, count};
        calls_.AG_MemAcc(code, buffer.get(), &request, count);
    }

    void MemAtt() {
        const std::uint32_t code = Code(1, 3);
        const std::uint32_t attribute = Bool("map.attribute") ? Any<std::uint32_t>("map.attributeValue") : 0;
        std::uint32_t length;
        switch (Range<int>("map.lengthHow", 0, 2)) {
            case 0: length = Any<std::uint8_t>("map.length"); break;
            case 1: length = Any<std::uint16_t>("map.length") + 1u; break;
            default: length = Any<std::uint32_t>("map.length"); break;
        }
        AddressRecord request{Address(), 0, length};
        const std::uintptr_t asked = request.address;
        const std::uint32_t result = calls_.AG_MemAtt(code, attribute, &request);
        if (CodeOf(code) == kMemAttWordAddress && result == 0 && request.address != 0 && request.address != asked &&
            attributeWords_.size() < 64) {
            attributeWords_.push_back(reinterpret_cast<std::uint16_t*>(request.address));
        }
    }

    void RegAcc() {
        static constexpr std::uint32_t kItems[] = {kRegisterR0,   1,          2, 3, 4, 5, 6, kRegisterR7, kRegisterAcc,
                                                   kRegisterDptr, kRegisterPc};
        const std::uint32_t code = Code(1, 3);
        const std::uint32_t item = Bool("register.anyItem") ? Any<std::uint32_t>("register.itemValue")
                                                            : kItems[Range<int>("register.item", 0, 10)];
        // The host's value: as large as the item's register.
        const bool known = item <= kRegisterR7 || item == kRegisterAcc || item == kRegisterDptr || item == kRegisterPc;
        const std::size_t size = item == kRegisterPc ? 4 : item == kRegisterDptr ? 2 : known ? 1 : 4;
        std::unique_ptr<std::uint8_t[]> value(new std::uint8_t[size]);
        for (std::size_t i = 0; i < size; ++i) value[i] = Any<std::uint8_t>("register.value");
        std::uint8_t before[4];
        std::memcpy(before, value.get(), size);
        calls_.AG_RegAcc(code, item, value.get());
        if (!known && std::memcmp(before, value.get(), size) != 0)
            ExportFault("AG_RegAcc wrote the value of an unknown item");
    }

    void AddBreakpoint() {
        static const char* const kCommands[] = {"printf(\"hit\\n\")", "", "g", "bs main"};
        if (breakpoints_.size() >= kMaxBreakpoints) return;
        const std::uint32_t kind = Range<std::uint32_t>("breakpoint.kind", 0, 3);
        const bool enabled = !Bool("breakpoint.disabled");
        const TargetAddress address =
            Bool("breakpoint.anyAddress") ? Address() : (kCodeSpace | Any<std::uint16_t>("breakpoint.address"));
        const std::int32_t passCount = Bool("breakpoint.anyPassCount")
                                           ? Any<std::int32_t>("breakpoint.passCountValue")
                                           : Range<std::int32_t>("breakpoint.passCount", 0, 4) - 1;
        const char* command =
            Bool("breakpoint.hasCommand") ? kCommands[Range<int>("breakpoint.command", 0, 3)] : nullptr;
        BreakpointRecord& record = host_.AddBreakpoint(kind, enabled, address, passCount, command);
        breakpoints_.push_back(&record);
        AddressRecord request{record.address, 0, 0};
        calls_.AG_BreakFunc(kBreakFuncAdded, Any<std::uint32_t>("breakpoint.unused"), &request, &record);
    }

    void RemoveBreakpoint() {
        if (breakpoints_.empty()) return;
        const std::size_t at = Range<std::size_t>("breakpoint.which", 0, breakpoints_.size() - 1);
        BreakpointRecord* record = breakpoints_[at];
        AddressRecord request{record->address, 0, 0};
        calls_.AG_BreakFunc(kBreakFuncRemoved, 0, &request, record);
        breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(at));
        host_.RemoveBreakpoint(record);
    }

    void ChangeBreakpoint() {
        if (breakpoints_.empty()) return;
        BreakpointRecord* record = Pick("breakpoint.which", breakpoints_);
        switch (Range<int>("breakpoint.change", 0, 2)) {
            case 0: record->flags ^= kBreakEnabled; break;
            case 1: record->passCount = Any<std::int32_t>("breakpoint.passCountValue"); break;
            default:
                record->flags = (record->flags & ~kBreakKindMask) | Range<std::uint32_t>("breakpoint.kind", 0, 3);
                break;
        }
        AddressRecord request{record->address, 0, 0};
        calls_.AG_BreakFunc(kBreakFuncChanged, 0, &request, record);
    }

    void BreakFunc() {
        // An accept query is about a record the host has not linked yet.
        BreakpointRecord fresh{};
        fresh.flags = Range<std::uint32_t>("breakpoint.flags", 0, 0x1F);
        fresh.address = Address();
        BreakpointRecord* record =
            breakpoints_.empty() || !Bool("breakpoint.listed") ? &fresh : Pick("breakpoint.which", breakpoints_);
        AddressRecord request{Bool("breakpoint.otherAddress") ? Address() : record->address, 0, 0};
        // Add and remove keep the host's list in step with the call.
        std::uint32_t code = Code(1, 6);
        if (CodeOf(code) == kBreakFuncAdded || CodeOf(code) == kBreakFuncRemoved) {
            code = (code & ~kCodeMask) | kBreakFuncAccept;
        }
        calls_.AG_BreakFunc(code, 0, &request, record);
    }

    void GoStep() {
        const std::uint32_t code = Code(0, 5);
        const std::uint32_t count = Range<std::uint32_t>("go.count", 0, kMaxSteps);
        AddressRecord request{Bool("go.anyUntil") ? Address() : (kCodeSpace | Any<std::uint16_t>("go.until")), 0, 0};
        const unsigned polls = Range<unsigned>("go.stopAfterPolls", 1, 6);
        const unsigned lockWaits = Range<unsigned>("go.stopAfterLockWaits", 4, 400);
        // Only a step or go runs; a stop or refresh is over at once.
        const std::uint32_t action = CodeOf(code);
        const bool run = action >= kGoStepStep && action <= kGoStepGo;
        if (run && !sessionStarted_) return;
        if (run) stop_->Begin(polls, lockWaits);
        calls_.AG_GoStep(code, count, &request);
        if (run) stop_->End();
    }

    void DllUv3Cap() {
        static constexpr std::uint32_t kCodes[] = {kCapTargetSettings, kCapFamily, kCapSupported, kCapFlashSetup, 0, 3};
        const std::uint32_t code =
            Bool("cap.anyCode") ? Any<std::uint32_t>("cap.codeValue") : kCodes[Range<int>("cap.code", 0, 5)];
        // The host's option-string buffer: the text, and room for the 42
        // bytes the driver may write back.
        const std::string text = Text("options", 80);
        std::vector<char> buffer(std::max<std::size_t>(text.size() + 1, kOptionStringCapacity), '\0');
        std::memcpy(buffer.data(), text.data(), text.size());
        OptionsRecord record{};
        record.optionString = Range<int>("cap.noString", 0, 7) == 7 ? nullptr : buffer.data();
        calls_.DllUv3Cap(code, Range<int>("cap.noRecord", 0, 15) == 15 ? nullptr : &record);
    }

    // A user working a modal dialog: a few clicks, typed ids, picked rows,
    // then OK, Cancel, the close box, or nothing (it ends with Cancel).
    void WorkModal(FakeDialogWindow& window) {
        static constexpr int kButtons[] = {IDC_OPEN_PROBE,      IDC_CLOSE_PROBE,
                                           IDC_TEST_SETTINGS,   IDC_TEST_WRITE_SHORT,
                                           IDC_TEST_WRITE_LONG, IDC_TEST_READ_SHORT,
                                           IDC_TEST_READ_LONG,  IDC_ERASE_FLASH,
                                           IDC_PROGRAM_FLASH,   IDC_VERIFY_FLASH,
                                           IDC_SPARE0,          IDC_SPARE1,
                                           IDC_SPARE2,          9999};
        static constexpr int kEdits[] = {IDC_VENDOR_ID, IDC_PRODUCT_ID, IDC_VERSION};
        const int actions = Range<int>("dialog.actions", 0, 8);
        for (int i = 0; i < actions && !window.Ended() && window.Open(); ++i) {
            switch (Range<int>("dialog.action", 0, 4)) {
                case 0: window.ClickButton(kButtons[Range<int>("dialog.button", 0, 13)]); break;
                case 1: window.ClickCheckBox(kButtons[Range<int>("dialog.checkBox", 7, 12)]); break;
                case 2: {
                    const int edit = kEdits[Range<int>("dialog.edit", 0, 2)];
                    window.Type(edit, Text("dialog.text", 12));
                    break;
                }
                case 3: {
                    const int combo = Bool("dialog.baud") ? IDC_BAUD : IDC_PORT;
                    window.SelectRow(combo, Range<int>("dialog.row", -2, 20));
                    break;
                }
                default: window.CloseBox(); break;
            }
        }
        if (window.Ended() || !window.Open()) return;
        switch (Range<int>("dialog.end", 0, 3)) {
            case 0: window.ClickButton(kIdOk); break;
            case 1: window.ClickButton(kIdCancel); break;
            case 2: window.CloseBox(); break;
            default: break;
        }
    }

    void ModelessDialog() {
        FakeDialogWindow* window = platform_.fake().fakeDialogs().Find(driver_.extensionMenu.testDialogState.window);
        switch (Range<int>("modeless.action", 0, 3)) {
            case 0:
                if (window != nullptr) window->CloseBox();
                break;
            case 1:
                if (window != nullptr) window->Activate(Range<int>("modeless.state", 0, 2));
                break;
            case 2:
                if (window != nullptr) {
                    const std::int32_t left = Any<std::int32_t>("modeless.left");
                    const std::int32_t top = Any<std::int32_t>("modeless.top");
                    const std::int32_t right = Any<std::int32_t>("modeless.right");
                    window->MoveTo(WindowRect{left, top, right, Any<std::int32_t>("modeless.bottom")});
                }
                break;
            default: platform_.fake().fakeDialogs().refuseModeless = Bool("modeless.refuse"); break;
        }
    }

    void RegisterWindow() {
        if (!Bool("registers.edit")) {
            host_.RegisterWindowLines(!Bool("registers.noRefresh"));
            return;
        }
        static const char* const kNames[] = {"r0", "r7", "a", "b", "sp", "dptr", "PC  $", "psw", "p", "cy", "rs", ""};
        std::vector<std::uint8_t> value(8);
        for (std::uint8_t& b : value) b = Any<std::uint8_t>("registers.value");
        host_.EditRegister(kNames[Range<int>("registers.name", 0, 11)], value);
    }

    void SetImage() {
        std::vector<ImageRecord> records;
        const int count = Range<int>("image.records", 0, 4);
        std::uint32_t whole = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t length = Range<std::uint32_t>("image.length", 1, 0x400);
            const std::uint32_t from =
                std::min<std::uint32_t>(Range<std::uint32_t>("image.from", 0, 0x400), 0x400 - length);
            const TargetAddress address = Bool("image.anyAddress") ? Any<std::uint32_t>("image.addressValue")
                                                                   : (kCodeSpace | Any<std::uint16_t>("image.address"));
            records.push_back({address, length, imageBytes_.data() + from, 0});
            whole += length;
        }
        const std::uint32_t stated = Bool("image.wrongWhole") ? Any<std::uint32_t>("image.whole") : whole;
        for (ImageRecord& record : records) record.wholeLength = stated;
        host_.SetImage(records);
    }

    void ProbeFault() {
        switch (Range<int>("fault", 0, 8)) {
            case 0: probe_->FailNextWrites(Range<unsigned>("fault.count", 1, 3)); break;
            case 1: probe_->FailNextReads(Range<unsigned>("fault.count", 1, 3)); break;
            case 2: probe_->DropAnswers(Bool("fault.on")); break;
            case 3: probe_->DelayNextAnswer(); break;
            case 4: {
                const unsigned answers = Range<unsigned>("fault.count", 1, 4);
                probe_->ReportFalseRunStatus(answers, Any<std::uint8_t>("fault.status"));
                break;
            }
            case 5: probe_->CorruptCrcAnswers(Range<unsigned>("fault.count", 1, 2)); break;
            case 6: probe_->SetHeldExclusively(Bool("fault.on")); break;
            case 7: probe_->SetChipId(Bool("fault.smallChip") ? 0x5C13 : 0x4820); break;
            default: probe_->Unplug(); break;
        }
    }

    In& in_;
    testing::DriverOnSimulatedProbe world_;
    FuzzPlatform& platform_ = world_.Over<FuzzPlatform>();
    std::shared_ptr<sim::SimulatedProbe>& probe_ = world_.probe;
    Driver& driver_ = world_.driver;
    host::InstanceCalls& calls_ = world_.calls;
    host::FakeHost& host_ = world_.host;
    // Goes before the world: it takes its hooks back from the platform.
    std::unique_ptr<StopButton> stop_;

    std::vector<BreakpointRecord*> breakpoints_;
    std::vector<std::uint16_t*> attributeWords_;
    std::vector<std::uint8_t> imageBytes_;
    bool sessionStarted_ = false;
};

}  // namespace zelkar::fuzz
