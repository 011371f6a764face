// The IDE for tests: the IDE's side (ideside/) with a recorder as its
// observer. It keeps everything the driver tells it (callbacks, window
// messages, message boxes, output texts decoded from GBK, progress, serial
// records) for the test to look at, and answers boxes as told.
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zelkar/ide_records.h>
#include "ideside/driver_calls.h"
#include "ideside/session.h"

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
    std::uintptr_t kind;  // kMessageOutput, or kMessageOutputDebugMode while the probe is in debug mode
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
    std::string commandLine;  // kCallbackCommandLine
};

class FakeHost final : private ide::SessionObserver {
    // First: the cells below refer into it.
    ide::Session session_;

public:
    static constexpr std::uintptr_t kWindow = ide::HostCells{}.window;
    static constexpr std::uint32_t kMessage = ide::Session::kHostMessage;

    explicit FakeHost(ide::DriverCalls& driver) : session_(driver, *this) {}

    // The window side: install into a platform's hooks (or the native
    // library's with zelkar_set_window_hooks).
    const ZelkarWindowHooks& WindowHooks() const { return session_.WindowHooks(); }
    ide::Session& session() { return session_; }
    ide::DriverCalls& driver() { return session_.driver(); }

    void HandOverCells() { session_.HandOverCells(); }
    std::uint32_t HandOverOptions(const std::string& optionString) { return session_.HandOverOptions(optionString); }
    std::string OptionString() const { return session_.OptionString(); }

    // The IDE's breakpoint list, in list order.
    BreakpointRecord& AddBreakpoint(std::uint32_t kind, bool enabled, TargetAddress address, std::int32_t passCount = 1,
                                    const char* command = nullptr) {
        return session_.Breakpoints().Add(kind, enabled, address, passCount, command);
    }
    void ClearBreakpoints() { session_.Breakpoints().Clear(); }
    void RemoveBreakpoint(const BreakpointRecord* record) { session_.Breakpoints().Remove(record); }

    void SetImage(std::vector<ImageRecord> records) { session_.Image().Set(std::move(records)); }
    bool LoadImageFromHexFile(const std::string& path, std::string* error = nullptr) {
        return session_.Image().LoadHexFile(path, error);
    }
    bool LoadImageFromHexText(std::string_view text, std::string* error = nullptr) {
        return session_.Image().LoadHexText(text, error);
    }

    ExtensionMenuEntry* extensionMenuEntries() const { return session_.MenuEntries(); }
    void PickMenuEntry(int row) { session_.PickMenuEntry(row); }

    // What the message boxes answer (OK unless told otherwise).
    void AnswerBoxesWith(int answer) { boxAnswer_ = answer; }

    // --- The IDE's ordinary requests -----------------------------------------
    std::uint32_t StartSession() { return session_.Start(); }
    void ResetTarget() { session_.Reset(); }
    void EndSession() { session_.End(); }
    std::uint32_t MapMemory(TargetAddress start, std::uint32_t length, std::uint32_t attribute) {
        return session_.MapMemory(start, length, attribute);
    }
    std::uint16_t* AttributeWordOf(TargetAddress address) { return session_.AttributeWordOf(address); }
    std::uint32_t ReadMemory(TargetAddress address, std::vector<std::uint8_t>& bytes, std::uint32_t count,
                             std::uint32_t* error = nullptr) {
        return session_.ReadMemory(address, bytes, count, error);
    }
    std::uint32_t WriteMemory(TargetAddress address, const std::vector<std::uint8_t>& bytes,
                              std::uint32_t* error = nullptr) {
        return session_.WriteMemory(address, bytes, error);
    }

    // The register window as the IDE draws it: "name value", with '*' on
    // highlighted lines.
    std::vector<std::string> RegisterWindowLines(bool refresh = true);
    // Types a value into the line of this name; true when the driver took it.
    bool EditRegister(const std::string& name, const std::vector<std::uint8_t>& value) {
        return session_.EditRegister(name, value.data());
    }

    // --- The IDE's cells, in the session ----------------------------------------
    std::uintptr_t& hostWindow = session_.cells.window;
    BreakpointRecord*& breakpointHead = session_.Breakpoints().head;
    std::uint32_t& pcCell = session_.cells.pc;
    std::uintptr_t& activeDialogCell = session_.cells.activeDialog;
    void*& extensionMenuCell = session_.cells.extensionMenu;
    void*& updateFunctionCell = session_.cells.updateFunction;
    std::vector<std::uint8_t>& optionsBlock = session_.OptionsBlock();
    const std::optional<RegisterWindowDescriptor>& registerWindow = session_.RegisterWindow();

    // --- What the driver did --------------------------------------------------
    std::vector<MessageBoxShown> boxes;
    std::vector<WindowMessage> messages;
    std::vector<OutputText> outputs;
    std::vector<SerialRecord> serialRecords;
    std::vector<CallbackEvent> callbacks;
    std::vector<ProgressEvent> progress;

    int SessionEndMessages() const { return session_.SessionEnds(); }
    std::vector<std::string> CommandLines() const;
    std::string AllOutput() const;                 // every output text joined, UTF-8
    std::vector<std::string> OutputTexts() const;  // each output text, UTF-8

private:
    void OnOutput(std::uintptr_t kind, const std::string& raw, const std::string& text) override {
        outputs.push_back({kind, raw, text});
    }
    int OnMessageBox(std::uintptr_t owner, const std::string& text, const std::string& caption,
                     std::uint32_t style) override {
        boxes.push_back({owner, text, caption, style});
        return boxAnswer_;
    }
    void OnProgress(std::int32_t job, std::int32_t percent, const char* label) override {
        progress.push_back({job, percent, label != nullptr ? label : ""});
    }
    void OnSerial(const SerialRecord& record) override { serialRecords.push_back(record); }
    void OnWindowMessage(bool posted, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) override {
        messages.push_back({posted, window, message, wParam, lParam});
    }
    void OnCallback(std::uint32_t code, const void* pointer) override;

    int boxAnswer_ = ZELKAR_ANSWER_OK;
};

}  // namespace zelkar::host
