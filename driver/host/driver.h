// The driver object: all driver-wide state and the entry points the exports
// forward to. The shipped library holds one instance (LibraryDriver); tests
// build their own on a fake platform.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <mutex>

#include "driver/config/driver_options.h"
#include "driver/exec/breakpoints.h"
#include "driver/flash/flash_download.h"
#include "driver/host/extension_menu.h"
#include "driver/host/history.h"
#include "driver/host/host_cells.h"
#include "driver/host/host_window_channel.h"
#include "driver/host/register_window.h"
#include "driver/host/session_flags.h"
#include "driver/link/probe_commands.h"
#include "driver/link/probe_link.h"
#include "driver/target/register_cache.h"
#include "driver/target/shadow_memory.h"
#include "platform/platform.h"

namespace zelkar {

class CTestDlg;

class Driver {
public:
    explicit Driver(Platform& platform);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // --- The exports --------------------------------------------------------
    std::uint32_t AG_Init(std::uint32_t code, void* argument);
    std::uint32_t AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request);
    std::uint32_t AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count);
    std::uint32_t AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value);
    std::uint32_t AG_AllReg(std::uint32_t code, void* record);
    std::uint32_t AG_BpInfo(std::uint32_t code, void* request);
    void* AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record);
    std::uint32_t AG_GoStep(std::uint32_t code, std::uint32_t count, void* request);
    std::uint32_t AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction);
    std::uint32_t AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second, std::uint32_t data);
    std::uint32_t DllUv3Cap(std::uint32_t code, void* record);
    std::uint32_t EnumUv351(void* block, std::uint32_t code);

    // --- Session life ---------------------------------------------------------
    std::uint32_t StartSession();
    void EndSession();
    void ResetTargetItem();
    void Teardown();
    void NotifySessionEnd();
    // Run before returning from a call that did its work: a session closed
    // meanwhile is released and the host told.
    void ClosingCheck();

    // --- Target model ------------------------------------------------------
    void ReadAllRegisters();
    void RefreshRegisters();  // ReadAllRegisters without the check for a run in progress
    TargetAddress CachedPc();
    std::uint32_t ReadMemory(TargetAddress start, std::uint8_t* destination, std::uint32_t count);
    std::uint32_t WriteMemory(TargetAddress start, const std::uint8_t* source, std::uint32_t count);
    // Once per session: why a data memory or register write failed.
    void SayCannotWriteData();

    // --- Execution control ---------------------------------------------------
    BreakpointRecord* FirstBreakpoint() const;
    bool IsExecBreakpoint(TargetAddress address) const;
    StopVerdict CheckStop(TargetAddress address);
    bool SyncBreakpoints(SyncDirection direction, TargetAddress goUntil);
    void RemovePushedBreakpoints();
    // Lists a breakpoint that stayed on the probe (its clear failed).
    void KeepOnProbe(TargetAddress address);
    std::uint32_t EnabledExecBreakpoints() const;
    // The conditional and access breakpoints a go single-steps for.
    void CountSteppedBreakpoints();
    void RunTarget(TargetAddress goUntil);
    void AfterRunInvalidate();
    void StopRunAndWait();
    void RefreshStalePc();

    void CloseExtensionDialogs();
    void UpdateExtensionDialogs();

    // --- Settings dialogs ------------------------------------------------------
    // The Target Settings dialog, modal: its end code (1 OK, -1 not made).
    int RunTargetSettingsDialog();
    // The extension menu's "Target Settings": keeps a change only when asked.
    void OnTargetSettingsMenu();

    Platform& platform() { return platform_; }

    // --- Driver-wide state -----------------------------------------------
    SessionFlags flags;
    std::atomic<std::uint32_t> featureBits{0};
    HistoryTable history;
    HostCells host;
    HostWindowChannel hostChannel;
    DriverOptions options;
    ExtensionMenu extensionMenu;
    CTestDlg* activeTestDialog = nullptr;  // the open modeless dialog, or null
    CodeImage codeImage{};
    ProbeLink link;
    ProbeCommands probe;
    RegisterCache registers;
    std::atomic<TargetAddress> stopPc{0};  // the PC at the last stop; a stop's thread refreshes it too
    RegisterWindow registerWindow;
    ShadowMemory shadow;
    BreakpointState breaks;
    FlashDownload flash;

private:
    void StepInstructions(std::uint32_t count);
    TargetAddress ReadStopPc();
    void WritePcToHost();
    void EndRun();

    Platform& platform_;
    // A stop arrives on another thread while the go's thread is still in its
    // run loop: both end by invalidating the map and refreshing the
    // registers, which this keeps apart. Taken before the link lock, never
    // while holding it.
    std::recursive_mutex targetStateMutex_;
    // A step or go leaving the driver, for a session end that waits for it.
    std::mutex runMutex_;
    std::condition_variable runEnded_;
};

// How long a session end waits for a go on another thread to leave: a
// report's time-out, a status poll and the lock wait, with room to spare.
constexpr unsigned kRunEndWaitMs = 4000;

// The instance the shipped library's exports use.
Driver& LibraryDriver();

// Functions handed to the host (UpdateExtensionDialogs, menu actions, the
// register window's functions) carry no context; they act on the driver that
// last handed them over.
void SetCallbackDriver(Driver* driver);
Driver* CallbackDriver();

}  // namespace zelkar
