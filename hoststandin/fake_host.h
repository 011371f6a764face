// A stand-in for the IDE: it owns what the IDE owns (its cells, breakpoint
// list, image records, options block), hands them to a driver the way the IDE
// does, and records everything the driver tells it (callbacks, window
// messages, message boxes, output texts decoded from GBK).
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zelkar/ide_records.h>
#include "hoststandin/driver_calls.h"

namespace zelkar::host {

struct MessageBoxShown {
    std::uintptr_t owner;
    std::string text;  // UTF-8
    std::string caption;
    std::uint32_t style;
};

struct WindowMessage {
    bool posted;  // PostMessage, else SendMessage
    std::uintptr_t window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

struct OutputText {
    std::uintptr_t kind;  // 12 normal, 6 while the probe is in debug mode
    std::string raw;      // the driver's 8-bit text
    std::string text;     // as UTF-8
};

struct ProgressEvent {
    std::int32_t job;
    std::int32_t percent;
    std::string label;
};

struct CallbackEvent {
    std::uint32_t code;
    std::string commandLine;  // code 4
};

class FakeHost {
public:
    static constexpr std::uintptr_t kWindow = 0x00C0FFEE;
    static constexpr std::uint32_t kMessage = 0x0400 + 0x51;

    explicit FakeHost(DriverCalls& driver);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The window side: install into a platform's hooks (or the native
    // library's with zelkar_set_window_hooks).
    const ZelkarWindowHooks& WindowHooks() const { return hooks_; }

    // AG_Init 0x0307-0x0312 as the IDE sends them before a session.
    void HandOverCells();
    // EnumUv351 code 2 with an options block holding this option string
    // (cut to what fits in the block).
    std::uint32_t HandOverOptions(const std::string& optionString);
    std::string OptionString() const;  // the block's text at +1300

    // The IDE's breakpoint list, in list order.
    BreakpointRecord& AddBreakpoint(std::uint32_t kind, bool enabled, TargetAddress address, std::int32_t passCount = 1,
                                    const char* command = nullptr);
    void ClearBreakpoints();
    // Unlinks one record from the list and frees it.
    void RemoveBreakpoint(const BreakpointRecord* record);

    // Image records served through callback code 15; the walk ends with a
    // record of length 0.
    void SetImage(std::vector<ImageRecord> records) {
        image_ = std::move(records);
        imageBytes_.clear();
    }
    // The records the IDE builds from a HEX file: one per contiguous run, in
    // address order, at CODE addresses (0xFF000000 | offset), each carrying
    // the image's total byte count; the stand-in keeps the bytes. False, with
    // the reason in *error and the image left as it was, when the file is
    // unreadable, broken, or holds data past the 24-bit offset.
    bool LoadImageFromHexFile(const std::string& path, std::string* error = nullptr);
    bool LoadImageFromHexText(std::string_view text, std::string* error = nullptr);

    // The driver's extension menu (handed over by item 0x0307), and picking
    // one of its rows as the IDE's menu does.
    ExtensionMenuEntry* extensionMenuEntries() const { return static_cast<ExtensionMenuEntry*>(extensionMenuCell); }
    void PickMenuEntry(int row);

    // What the message boxes answer (OK unless told otherwise).
    void AnswerBoxesWith(int answer) { boxAnswer_ = answer; }

    DriverCalls& driver() { return driver_; }

    // --- The IDE's ordinary requests -----------------------------------------
    std::uint32_t StartSession() { return driver_.AG_Init(0x0100, nullptr); }
    void ResetTarget() { driver_.AG_Init(0x040D, nullptr); }
    void EndSession() { driver_.AG_Init(0x040C, nullptr); }
    // AG_MemAtt code 1; the error word lands in *error when given.
    std::uint32_t MapMemory(TargetAddress start, std::uint32_t length, std::uint32_t attribute);
    // AG_MemAtt code 2: the attribute word's location, or null.
    std::uint16_t* AttributeWordOf(TargetAddress address);
    // AG_MemAcc code 1 and 2; the request's error word lands in *error.
    std::uint32_t ReadMemory(TargetAddress address, std::vector<std::uint8_t>& bytes, std::uint32_t count,
                             std::uint32_t* error = nullptr);
    std::uint32_t WriteMemory(TargetAddress address, const std::vector<std::uint8_t>& bytes,
                              std::uint32_t* error = nullptr);

    // The register window as the IDE draws it: after a stop a refresh first,
    // then every line formatted, "name value", with '*' on highlighted lines.
    std::vector<std::string> RegisterWindowLines(bool refresh = true);
    // Types a value into the line of this name; true when the driver took it.
    bool EditRegister(const std::string& name, const std::vector<std::uint8_t>& value);

    // --- The IDE's cells ----------------------------------------------------
    // The window handed over as the IDE's (item 0x030A): a made-up handle for
    // the window hooks, or a real window where the driver uses real windows.
    std::uintptr_t hostWindow = kWindow;
    BreakpointRecord* breakpointHead = nullptr;
    std::uint32_t pcCell = 0;
    std::uintptr_t activeDialogCell = 0;
    void* extensionMenuCell = nullptr;
    void* updateFunctionCell = nullptr;
    std::vector<std::uint8_t> optionsBlock = std::vector<std::uint8_t>(2048, 0);

    // --- What the driver did --------------------------------------------------
    // Called right after a progress record, output text or message box is
    // recorded, on the driver's thread: a host that shows them as they come.
    std::function<void()> onNews;
    std::vector<MessageBoxShown> boxes;
    std::vector<WindowMessage> messages;
    std::vector<OutputText> outputs;
    std::vector<SerialRecord> serialRecords;
    std::vector<CallbackEvent> callbacks;
    std::vector<ProgressEvent> progress;
    // A copy of the descriptor of the last code 3 call (valid only during it).
    std::optional<RegisterWindowDescriptor> registerWindow;

    int SessionEndMessages() const;
    std::vector<std::string> CommandLines() const;
    std::string AllOutput() const;                 // every output text joined, UTF-8
    std::vector<std::string> OutputTexts() const;  // each output text, UTF-8

private:
    static std::intptr_t ZK_CDECL CallbackThunk(std::uint32_t code, void* pointer);
    std::intptr_t OnCallback(std::uint32_t code, void* pointer);
    const ImageRecord* NextImageRecord(const ImageRecord* previous);

    static int OnMessageBox(void* context, std::uintptr_t owner, const char* text, const char* caption,
                            std::uint32_t style);
    static void OnPost(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);
    static std::intptr_t OnSend(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

    DriverCalls& driver_;
    ZelkarWindowHooks hooks_{};
    int boxAnswer_ = ZELKAR_ANSWER_OK;
    std::vector<std::unique_ptr<BreakpointRecord>> breakpoints_;
    std::vector<ImageRecord> image_;
    std::vector<std::vector<std::uint8_t>> imageBytes_;  // what image_ points into after a HEX load
    ImageRecord endOfImage_{};
};

}  // namespace zelkar::host
