// The IDE's side of a debug session, through the twelve exports only: it
// owns what the IDE owns (its cells, the options block, the breakpoint list,
// the image records, the register window's tables once handed over), hands
// them to the driver as the IDE does, and makes the IDE's requests: session
// start and end, reset, flash download, go, step, stop, memory and register
// access.
//
// What the driver tells the IDE (texts, message boxes, progress, the chip's
// serial output, a session's end) goes to the observer as it happens; the
// session keeps nothing of it, so its memory stays the same however long it
// runs.
//
// The driver's callback carries no context: it reaches the session that
// handed over its cells last. Boxes and window messages come through the
// window hooks (WindowHooks()), which the host installs where its driver
// looks for them.
#pragma once

#include <zelkar/ide_records.h>
#include <zelkar/zelkar_native.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ideside/breakpoint_list.h"
#include "ideside/driver_calls.h"
#include "ideside/image_records.h"
#include "ideside/register_window.h"
#include "ideside/session_observer.h"

namespace zelkar::ide {

// The cells the IDE hands over (AG_Init kInitExtensionMenu-kInitHostCallback)
// and the driver writes.
struct HostCells {
    void* extensionMenu = nullptr;   // the driver's menu table
    void* updateFunction = nullptr;  // the driver's update function
    std::uintptr_t activeDialog = 0;
    // The IDE's window: a made-up handle for the window hooks, or a real
    // window where the driver uses real windows (set before HandOverCells).
    std::uintptr_t window = 0x00C0FFEE;
    std::uint32_t pc = 0;
};

class Session {
public:
    // The message number registered for the IDE's window (WM_USER + 0x51).
    static constexpr std::uint32_t kHostMessage = 0x0400 + 0x51;
    static constexpr std::size_t kOptionsBlockSize = 2048;

    Session(DriverCalls& driver, SessionObserver& observer);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DriverCalls& driver() { return driver_; }
    const ZelkarWindowHooks& WindowHooks() const { return hooks_; }

    // --- Before a session ----------------------------------------------------
    // Every cell, the window and the callback, as the IDE sends them.
    void HandOverCells();
    // EnumUv351 with an options block holding this option string (cut to what
    // fits): the driver's answer.
    std::uint32_t HandOverOptions(const std::string& optionString);
    std::string OptionString() const;  // the block's text, as the driver left it
    std::vector<std::uint8_t>& OptionsBlock() { return optionsBlock_; }

    // --- The session -----------------------------------------------------------
    std::uint32_t Start() { return driver_.AG_Init(kInitStartSession, nullptr); }
    void End() { driver_.AG_Init(kInitEndSession, nullptr); }
    void Reset() { driver_.AG_Init(kInitResetTarget, nullptr); }
    // How many session ends the driver has posted so far.
    int SessionEnds() const { return sessionEnds_; }

    // --- Flash download: the image records below, in two halves --------------
    std::uint32_t PrepareDownload() { return driver_.AG_Init(kInitPrepareDownload, nullptr); }
    std::uint32_t Download() { return driver_.AG_Init(kInitRunDownload, nullptr); }
    ImageRecords& Image() { return image_; }

    // --- Run control -------------------------------------------------------------
    std::uint32_t Go() { return driver_.AG_GoStep(kGoStepGo, 0, nullptr); }
    std::uint32_t GoUntil(TargetAddress address);
    std::uint32_t Step(std::uint32_t instructions) { return driver_.AG_GoStep(kGoStepStep, instructions, nullptr); }
    // From any thread, while a go or step runs on another.
    void Stop() { driver_.AG_GoStep(kGoStepStop, 0, nullptr); }
    // Brings the PC cell and the windows up to date.
    void Refresh() { driver_.AG_GoStep(kGoStepRefresh, 0, nullptr); }

    // --- Breakpoints: the list the driver reads, and the marks it keeps -------
    BreakpointList& Breakpoints() { return breakpoints_; }
    // AG_BpInfo with this code on one address: the driver's answer.
    std::uint32_t BreakpointInfo(BpInfoCode code, TargetAddress address);

    // --- Memory ----------------------------------------------------------------------
    // AG_MemAtt kMemAttMap: give a range attributes.
    std::uint32_t MapMemory(TargetAddress start, std::uint32_t length, std::uint32_t attribute);
    // AG_MemAtt kMemAttWordAddress: the attribute word's location, or null.
    std::uint16_t* AttributeWordOf(TargetAddress address);
    // AG_MemAcc read and write; the request's error word lands in *error.
    std::uint32_t ReadMemory(TargetAddress address, std::vector<std::uint8_t>& bytes, std::uint32_t count,
                             std::uint32_t* error = nullptr);
    std::uint32_t WriteMemory(TargetAddress address, const std::vector<std::uint8_t>& bytes,
                              std::uint32_t* error = nullptr);

    // --- The register window ------------------------------------------------------
    // The tables of the last kCallbackRegisterWindow (valid while the
    // driver's session lasts).
    const std::optional<RegisterWindowDescriptor>& RegisterWindow() const { return registerWindow_; }
    // Empty before the driver handed its tables over.
    std::vector<RegisterLine> RegisterLines(bool refresh = true);
    bool EditRegister(const std::string& name, const std::uint8_t* value);

    // --- The driver's extension menu (handed over by kInitExtensionMenu) ------
    ExtensionMenuEntry* MenuEntries() const { return static_cast<ExtensionMenuEntry*>(cells.extensionMenu); }
    // Picks one row, as the IDE's menu does.
    void PickMenuEntry(int row);

    HostCells cells;

private:
    static std::intptr_t ZK_CDECL CallbackThunk(std::uint32_t code, void* pointer);
    std::intptr_t OnCallback(std::uint32_t code, void* pointer);

    static int OnMessageBox(void* context, std::uintptr_t owner, const char* text, const char* caption,
                            std::uint32_t style);
    static void OnPost(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);
    static std::intptr_t OnSend(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

    DriverCalls& driver_;
    SessionObserver& observer_;
    ZelkarWindowHooks hooks_{};
    std::vector<std::uint8_t> optionsBlock_ = std::vector<std::uint8_t>(kOptionsBlockSize, 0);
    BreakpointList breakpoints_;
    ImageRecords image_;
    std::optional<RegisterWindowDescriptor> registerWindow_;
    std::atomic<int> sessionEnds_{0};
};

}  // namespace zelkar::ide
