// The driver object: all driver-wide state and the entry points the exports
// forward to. The shipped library holds one instance (LibraryDriver); tests
// build their own on a fake platform.
#pragma once

#include <cstdint>
#include <mutex>

#include "driver/config/driver_options.h"
#include "driver/exec/breakpoint_sync.h"
#include "driver/exec/breakpoints.h"
#include "driver/exec/run_control.h"
#include "driver/flash/flash_download.h"
#include "driver/host/extension_menu.h"
#include "driver/host/history.h"
#include "driver/host/host_cells.h"
#include "driver/host/host_window_channel.h"
#include "driver/host/register_window.h"
#include "driver/host/session_flags.h"
#include "driver/link/probe_commands.h"
#include "driver/link/probe_link.h"
#include "driver/target/cannot_write_notice.h"
#include "driver/target/shadow_memory.h"
#include "driver/target/target_memory.h"
#include "driver/target/target_registers.h"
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

    void CloseExtensionDialogs();
    void UpdateExtensionDialogs();

    // --- Settings dialogs ------------------------------------------------------
    // The Target Settings dialog, modal: its end code (1 OK, -1 not made).
    int RunTargetSettingsDialog();
    // The extension menu's "Target Settings": keeps a change only when asked.
    void OnTargetSettingsMenu();

    Platform& platform() { return platform_; }

private:
    // A stop arrives on another thread while the go's thread is still in its
    // run loop: both end by invalidating the map and refreshing the
    // registers, which this keeps apart. Taken before the link lock, never
    // while holding it.
    std::recursive_mutex targetStateMutex_;

public:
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
    RegisterWindow registerWindow;
    ShadowMemory shadow;
    CannotWriteNotice cannotWrite{hostChannel};
    TargetMemory memory{probe, shadow, cannotWrite};
    TargetRegisters registers{probe, flags, flags.runInProgress, targetStateMutex_};
    BreakpointState breaks;
    BreakpointSync breakpoints{host, breaks, probe, hostChannel};
    RunControl run{{link, probe, flags, hostChannel, breaks, breakpoints, registers, shadow, targetStateMutex_}};
    FlashDownload flash;

private:
    void WritePcToHost();

    Platform& platform_;
};

// The instance the shipped library's exports use.
Driver& LibraryDriver();

// Functions handed to the host (UpdateExtensionDialogs, menu actions, the
// register window's functions) carry no context; they act on the driver that
// last handed them over.
void SetCallbackDriver(Driver* driver);
Driver* CallbackDriver();

}  // namespace zelkar
