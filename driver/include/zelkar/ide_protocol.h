// The numbers the IDE and the driver exchange through the twelve exports:
// AG_Init items, access codes, go/step codes, memory spaces, breakpoint
// notifications, capability queries, callback and message codes, and what
// the exports answer. Host programs (the IDE's side, tests, tools) and the
// driver both use these names; no other file spells the numbers.
#pragma once

#include <cstdint>

namespace zelkar {

// The exports that take a code look at its low 16 bits only.
constexpr std::uint32_t kCodeMask = 0xFFFF;
constexpr std::uint32_t CodeOf(std::uint32_t code) { return code & kCodeMask; }

// --- AG_Init items (the low 16 bits of its code) -------------------------------
// Bits 8-15 of an item select its group.
enum InitGroup : std::uint32_t {
    kInitGroupSession = 0x01,   // every item of the group starts a session
    kInitGroupFeatures = 0x02,  // feature queries
    kInitGroupCells = 0x03,     // hand-overs and the flash download
    kInitGroupClosing = 0x04,   // session end and reset
};
constexpr std::uint32_t InitGroupOf(std::uint32_t item) { return item >> 8; }

enum InitItem : std::uint32_t {
    kInitStartSession = 0x0100,
    kInitFirstFeature = 0x0201,  // 0x0201-0x0207 ask for one feature bit each
    kInitMemoryWhileRunning = 0x0201,
    kInitRegistersWhileRunning = 0x0202,
    kInitLastFeature = 0x0207,
    kInitExtensionMenu = 0x0307,     // the driver puts its menu table into the cell
    kInitUpdateFunction = 0x0308,    // the driver puts its update function into the cell
    kInitActiveDialogCell = 0x0309,  // the IDE's cell for the active modeless dialog
    kInitHostWindow = 0x030A,        // the IDE's main window
    kInitIgnored = 0x030B,           // accepted and ignored
    kInitBreakpointList = 0x030E,    // the cell holding the head of the breakpoint list
    kInitPcCell = 0x030F,            // the cell the driver writes the PC to
    kInitHostMessage = 0x0311,       // the registered message number for the IDE's window
    kInitHostCallback = 0x0312,      // the IDE's callback
    kInitPrepareDownload = 0x0313,   // flash download, first half
    kInitRunDownload = 0x0314,       // flash download, second half
    kInitEndSession = 0x040C,
    kInitResetTarget = 0x040D,
};

// --- Memory spaces: bits 24-31 of a target address -------------------------------
enum MemorySpaceCode : std::uint8_t {
    kSpaceXdata = 0x01,
    kSpaceData = 0xF0,  // offsets 0x00-0x7F direct RAM, 0x80-0xFF the SFRs
    kSpaceIdata = 0xF3,
    kSpacePdata = 0xFE,
    kSpaceCode = 0xFF,
};
constexpr std::uint32_t kSpaceShift = 24;
constexpr std::uint32_t kOffsetMask = 0x00FFFFFF;
constexpr std::uint32_t SpaceAddress(std::uint8_t space, std::uint32_t offset) {
    return (std::uint32_t{space} << kSpaceShift) | (offset & kOffsetMask);
}
constexpr std::uint8_t SpaceOf(std::uint32_t address) { return static_cast<std::uint8_t>(address >> kSpaceShift); }
constexpr std::uint32_t CodeAddress(std::uint32_t offset) { return SpaceAddress(kSpaceCode, offset); }
constexpr std::uint32_t XdataAddress(std::uint32_t offset) { return SpaceAddress(kSpaceXdata, offset); }
constexpr std::uint32_t PdataAddress(std::uint32_t offset) { return SpaceAddress(kSpacePdata, offset); }
constexpr std::uint32_t DataAddress(std::uint32_t offset) { return SpaceAddress(kSpaceData, offset); }
constexpr std::uint32_t IdataAddress(std::uint32_t offset) { return SpaceAddress(kSpaceIdata, offset); }

// --- AG_MemAcc and AG_MemAtt codes ---------------------------------------------------
enum MemAccCode : std::uint32_t {
    kMemRead = 1,
    kMemWrite = 2,
    kMemWriteCode = 3,  // the address's space is taken as CODE
    kMemReadCode = 4,
};
enum MemAttCode : std::uint32_t {
    kMemAttMap = 1,          // give a range attributes
    kMemAttWordAddress = 2,  // where an address's attribute word lives
};

// The bits of an attribute word (AG_MemAtt kMemAttWordAddress; AG_BpInfo
// kBpInfoQuery answers with the word).
enum AttributeBit : std::uint16_t {
    kAttrExec = 0x0001,
    kAttrRead = 0x0002,
    kAttrWrite = 0x0004,
    kAttrBreak = 0x0008,  // a breakpoint is marked here
    kAttrBreakDisabled = 0x0040,
    kAttrValid = 0x8000,
};

// --- AG_RegAcc and AG_AllReg codes ---------------------------------------------------
enum RegAccCode : std::uint32_t { kRegRead = 1, kRegWrite = 2 };
// AG_RegAcc's register numbers; R0-R7 are 0-7.
enum RegisterNumber : std::uint32_t {
    kRegisterR0 = 0x00,
    kRegisterR7 = 0x07,
    kRegisterAcc = 0x14,
    kRegisterDptr = 0x18,  // DPL first, then DPH
    kRegisterPc = 0x500,   // 32 bits, space included
};

// --- AG_GoStep codes -------------------------------------------------------------------
enum GoStepCode : std::uint32_t {
    kGoStepRefresh = 0,  // any other code too: the PC cell and windows are brought up to date
    kGoStepStop = 1,
    kGoStepStep = 2,     // count instructions
    kGoStepGoUntil = 3,  // the request's address is a temporary breakpoint
    kGoStepGo = 4,
};

// --- AG_BpInfo and AG_BreakFunc codes ----------------------------------------------
enum BpInfoCode : std::uint32_t {
    kBpInfoQuery = 1,
    kBpInfoDisableAll = 5,
    kBpInfoKillAll = 6,
    kBpInfoQueryAlso = 7,
    kBpInfoEnable = 8,
    kBpInfoDisable = 9,
    kBpInfoKill = 10,
    kBpInfoSet = 11,
};
enum BreakFuncCode : std::uint32_t {
    kBreakFuncAdded = 1,
    kBreakFuncRemoved = 2,
    kBreakFuncChanged = 4,
    kBreakFuncAccept = 5,  // may the IDE add this breakpoint?
};

// --- DllUv3Cap and EnumUv351 codes -------------------------------------------------
enum CapabilityCode : std::uint32_t {
    kCapTargetSettings = 1,  // the Target Settings dialog
    kCapFamily = 2,
    kCapSupported = 100,
    kCapFlashSetup = 110,  // the Flash Download Setup dialog
};
constexpr std::uint32_t kEnumOptionsBlock = 2;  // EnumUv351: the IDE hands over its options block
// The flash download's steps in the option string's -O bits.
enum DownloadOption : std::uint32_t {
    kOptionErase = 0x100,
    kOptionProgram = 0x200,
    kOptionVerify = 0x400,
};
constexpr std::uint32_t kFamily8051 = 8051;

// --- AG_HistFunc types ------------------------------------------------------------------
enum HistoryQuery : std::uint32_t { kHistNeighbour = 0, kHistEntry = 1, kHistCount = 3 };

// --- AG_Serial codes --------------------------------------------------------------------
constexpr std::uint32_t kSerialWrite = 1;

// --- What the exports answer -------------------------------------------------------
enum ExportResult : std::uint32_t {
    kDone = 0,
    kRefused = 1,  // by the guard: no session, or the target runs
    kReadFailed = 2,
    kUnknownCode = 3,
    kWriteFailed = 5,
};
constexpr std::uint32_t kNoAttributeWord = 0x80000000u;  // AG_BpInfo: the address has no attribute word

// --- The IDE's callback and window messages ---------------------------------------
enum HostCallbackCode : std::uint32_t {
    kCallbackProgress = 2,
    kCallbackRegisterWindow = 3,
    kCallbackCommandLine = 4,
    kCallbackNextImageRecord = 15,
};
enum ProgressJob : std::int32_t { kProgressStart = 1, kProgressEnd = 2, kProgressPercent = 3 };

// wParam values of the messages sent or posted to the IDE's window.
enum HostMessageCode : std::uint32_t {
    kMessageSerial = 3,
    kMessageSessionEnded = 5,
    kMessageOutputDebugMode = 6,
    kMessageOutput = 12,
};

// --- The extension menu: an entry's kind -----------------------------------------------
enum MenuEntryKind : std::int32_t { kMenuEntryItem = 1, kMenuEntryEnd = -1 };

// --- The register window -------------------------------------------------------------
// Request codes in the top four bits of a format request; any other code
// formats the item.
constexpr std::uint32_t kFormatRequestShift = 28;
constexpr std::uint32_t kFormatLine = 0;
constexpr std::uint32_t kFormatIgnore = 4;
constexpr std::uint32_t kFormatRefresh = 8;
constexpr std::uint32_t FormatRequest(std::uint32_t action) { return action << kFormatRequestShift; }
// The request the IDE makes of the first item after a stop: take a new snapshot.
constexpr std::uint32_t kFormatRefreshRequest = FormatRequest(kFormatRefresh);

// The ids of the window's lines.
enum RegisterLineId : std::uint16_t {
    kLineR0 = 0x0000,  // 0x0000-0x0007 R0-R7
    kLineR7 = 0x0007,
    kLineAcc = 0x0010,
    kLineB = 0x0011,
    kLineSp = 0x0012,
    kLineDptr = 0x0013,
    kLinePc = 0x0014,
    kLineNotFormatted1 = 0x0015,  // formatting these two does nothing
    kLineNotFormatted2 = 0x0016,
    kLinePsw = 0x0100,
    kLinePswP = 0x0101,  // 0x0101-0x0107 the PSW's fields, bit 0 upwards
    kLinePswF1 = 0x0102,
    kLinePswOv = 0x0103,
    kLinePswRs = 0x0104,
    kLinePswF0 = 0x0105,
    kLinePswAc = 0x0106,
    kLinePswCy = 0x0107,
    kLineBlank = 0x0108,  // no name, no value, not editable
};
enum RegisterGroupId : std::uint16_t { kGroupRegs = 0, kGroupSys = 1 };

}  // namespace zelkar
