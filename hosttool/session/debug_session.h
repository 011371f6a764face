// The terminal's debug session on the IDE's side (ideside/): the user's
// numbered breakpoints over the IDE's breakpoint list, the flash download's
// choices as option bits, go with a stop from another thread and why it
// stopped, and the register window as name and value.
//
// Everything the driver tells its host (output texts, message boxes,
// progress) is passed on to the observer as it happens; nothing is kept.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zelkar/ide_records.h>
#include <zelkar/zelkar_native.h>
#include "ideside/driver_calls.h"
#include "ideside/session.h"

namespace zelkar::tool {

struct DriverNews {
    std::function<void(const std::string& text)> output;  // a driver text, UTF-8, with its own line ends
    std::function<void(const std::string& caption, const std::string& text)> messageBox;
    std::function<void(const std::string& label, int percent, bool done)> progress;
};

struct FlashChoices {
    bool erase = true;
    bool program = true;
    bool verify = true;
};

// One breakpoint of the user's list. The record is what the driver sees.
struct Breakpoint {
    int number = 0;
    TargetAddress address = 0;
    std::int32_t passCount = 1;  // as set by the user; the record's count runs down
    BreakpointRecord* record = nullptr;
    std::string where;  // how the user named it ("main", "blink.c:12", "0x0040")
};

enum class StopCause { Breakpoint, UntilReached, Interrupted, TimedOut, Other };

// Where the session's window hooks go: the native library's, unless the
// driver is one of the caller's own (the fuzzer's, on the fake platform).
using WindowHookInstaller = std::function<void(const ZelkarWindowHooks* hooks)>;

class DebugSession final : private ide::SessionObserver {
public:
    // hostWindow: the IDE's window handed to the driver; a real window where
    // the driver uses real windows (a DLL on Windows), else a made-up handle.
    DebugSession(ide::DriverCalls& driver, DriverNews news, WindowHookInstaller installHooks = zelkar_set_window_hooks,
                 std::uintptr_t hostWindow = ide::HostCells{}.window);
    ~DebugSession();
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    // Hands over the cells and options, then starts the session: true when
    // the driver connected to a probe.
    bool Start(const std::string& optionString);
    bool Started() const { return started_; }
    // Ends the session (the driver writes the options back); safe to repeat.
    void End();
    // The driver ended the session on its own (for instance the probe is gone).
    bool EndedByDriver() const;
    std::string OptionString() const { return session_.OptionString(); }

    // --- Flash download ------------------------------------------------------
    // Loads the HEX file into image records; false with "FILE: line N: what".
    bool LoadImage(const std::string& hexPath, std::string* error);
    // Prepare and download (kInitPrepareDownload, kInitRunDownload) with these choices; the driver's
    // texts and progress go to the observer. True only when both succeeded.
    bool Flash(const FlashChoices& choices);
    // Asked before a download and between its halves: false stops it there,
    // leaving the chip as the steps so far made it (a session that is to end).
    void SetDownloadGate(std::function<bool()> goOn) { downloadGate_ = std::move(goOn); }
    // How far the last download got, and its HEX file.
    enum class DownloadReached { None, NotStarted, PrepareFailed, Prepared, Downloaded, DownloadFailed };
    DownloadReached LastDownloadReached() const { return downloadReached_; }
    const FlashChoices& LastDownloadChoices() const { return downloadChoices_; }
    const std::string& LastImage() const { return lastImage_; }

    // --- Run control ---------------------------------------------------------
    void Reset();
    std::uint16_t Pc() const { return static_cast<std::uint16_t>(session_.cells.pc & kOffsetMask); }
    // Go (or go until an address) on this thread. `stopAfterMs` > 0 stops the
    // target from another thread after that long, as the stop key does.
    StopCause Go(std::optional<std::uint16_t> until, unsigned stopAfterMs = 0);
    // One instruction.
    void StepInstruction();
    // Asks a running go to stop: callable from any thread (the stop key).
    void RequestStop();
    bool Running() const { return running_; }

    // --- Breakpoints ----------------------------------------------------------
    // Adds an enabled execution breakpoint. False, with the reason, when the
    // driver refuses it (the probe holds five).
    bool AddBreakpoint(std::uint16_t address, std::int32_t passCount, const std::string& where, std::string* error);
    bool DeleteBreakpoint(int number);
    bool EnableBreakpoint(int number, bool enabled);
    const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }
    const Breakpoint* BreakpointAt(std::uint16_t address) const;  // the first enabled one there
    std::int32_t RemainingPassCount(const Breakpoint& breakpoint) const { return breakpoint.record->passCount; }
    bool Enabled(const Breakpoint& breakpoint) const { return (breakpoint.record->flags & kBreakEnabled) != 0; }

    // --- Registers and memory ----------------------------------------------------
    struct RegisterLine {
        std::string name;
        std::string value;
        bool changed = false;
    };
    std::vector<RegisterLine> Registers();
    // True when the driver took the value; the driver's own text explains a refusal.
    bool SetRegister(const std::string& name, std::uint32_t value);
    // AG_MemAcc read / write; false when the driver reports a failure.
    bool Read(TargetAddress address, std::uint32_t count, std::vector<std::uint8_t>& bytes);
    bool Write(TargetAddress address, const std::vector<std::uint8_t>& bytes);

private:
    void OnOutput(std::uintptr_t kind, const std::string& raw, const std::string& text) override;
    int OnMessageBox(std::uintptr_t owner, const std::string& text, const std::string& caption,
                     std::uint32_t style) override;
    void OnProgress(std::int32_t job, std::int32_t percent, const char* label) override;

    ide::Session session_;
    std::function<bool()> downloadGate_;
    DownloadReached downloadReached_ = DownloadReached::None;
    FlashChoices downloadChoices_;
    std::string lastImage_;
    DriverNews news_;
    WindowHookInstaller installHooks_;
    bool started_ = false;
    bool ended_ = false;
    int endMessagesBefore_ = 0;
    void BeginRun();
    void EndRun();
    std::atomic<bool> running_{false};
    // Held by a stop request across the driver's stop, and by a run's end:
    // a stop that finds no run refreshes the PC cell, so none may still be in
    // the driver once the run's end has read it.
    std::mutex stopRequest_;
    std::atomic<bool> stopRequestedByUser_{false};
    std::string currentLabel_;
    std::vector<Breakpoint> breakpoints_;
    int nextBreakpoint_ = 1;
};

}  // namespace zelkar::tool
