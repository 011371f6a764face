#include "hoststandin/fake_host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "hexfile/intel_hex.h"
#include "platform/common/gbk_text.h"

namespace zelkar::host {
namespace {

// The driver's callback carries no context: it reaches the stand-in that
// handed it over last.
std::atomic<FakeHost*> currentHost{nullptr};

// Passes a number in a pointer-sized argument; the result is not an address to follow.
template <typename T>
void* AsArgument(T value) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

constexpr TargetAddress kCodeSpace = 0xFF000000u;
constexpr std::uint64_t kOffsetLimit = 0x1000000;  // a TargetAddress keeps 24 bits of offset

// The runs of a HEX file as the IDE hands them over. `prefix` starts a
// message about a record ("PATH: " for a file).
bool BuildImage(const hexfile::HexReadResult& read, const std::string& prefix,
                std::vector<std::vector<std::uint8_t>>& bytes, std::vector<ImageRecord>& records, std::string* error) {
    // A read error is passed on without the prefix, as a file's error already names its path.
    if (!read.ok) {
        if (error != nullptr) *error = read.error;
        return false;
    }
    for (const hexfile::HexRecord& r : read.image.records) {
        // The end is exclusive: one byte at 0xFFFFFF passes, two are refused. Past this check an
        // offset can't spill into the address byte that selects CODE.
        if (r.address + std::uint64_t{r.data.size()} > kOffsetLimit) {
            if (error != nullptr) {
                char what[96];
                std::snprintf(what, sizeof what, "data at 0x%X-0x%X is past the 24-bit CODE offset",
                              static_cast<unsigned>(r.address), static_cast<unsigned>(r.address + r.data.size() - 1));
                *error = prefix + "line " + std::to_string(r.line) + ": " + what;
            }
            return false;
        }
    }
    std::vector<hexfile::HexRecord> runs = hexfile::MergeRuns(read.image);
    std::uint32_t whole = 0;
    // Summed before any record is built, because each one carries the total. Overlapping bytes
    // count once, since the runs are already merged.
    for (const hexfile::HexRecord& run : runs) whole += static_cast<std::uint32_t>(run.data.size());
    bytes.clear();
    bytes.reserve(runs.size());
    records.clear();
    for (hexfile::HexRecord& run : runs) {
        bytes.push_back(std::move(run.data));
        // Size and pointer come from the stored vector, as the run's own data has just been moved
        // out. Offset 0x1234 becomes address 0xFF001234.
        records.push_back(
            {kCodeSpace | run.address, static_cast<std::uint32_t>(bytes.back().size()), bytes.back().data(), whole});
    }
    return true;
}

}  // namespace

FakeHost::FakeHost(DriverCalls& driver) : driver_(driver) {
    hooks_.context = this;
    hooks_.messageBox = &FakeHost::OnMessageBox;
    hooks_.postMessage = &FakeHost::OnPost;
    hooks_.sendMessage = &FakeHost::OnSend;
    currentHost = this;
}

FakeHost::~FakeHost() {
    FakeHost* self = this;
    currentHost.compare_exchange_strong(self, nullptr);
}

void FakeHost::HandOverCells() {
    currentHost = this;
    driver_.AG_Init(0x0307, &extensionMenuCell);
    driver_.AG_Init(0x0308, &updateFunctionCell);
    driver_.AG_Init(0x0309, &activeDialogCell);
    // Here the window value itself is passed, as is the message number below; the cells go by
    // address so that both sides share them.
    driver_.AG_Init(0x030A, AsArgument(hostWindow));
    driver_.AG_Init(0x030E, &breakpointHead);
    driver_.AG_Init(0x030F, &pcCell);
    driver_.AG_Init(0x0311, AsArgument(kMessage));
    driver_.AG_Init(0x0312, reinterpret_cast<void*>(&FakeHost::CallbackThunk));
}

// The driver must have filled the menu cell, and the row must lie within its table. A row without
// an action does nothing.
void FakeHost::PickMenuEntry(int row) {
    ExtensionMenuEntry* entry = extensionMenuEntries() + row;
    if (entry->action != nullptr) entry->action(entry);
}

std::uint32_t FakeHost::HandOverOptions(const std::string& optionString) {
    // Clears up to the block's end, so a shorter string leaves nothing of a longer one and the
    // text always has its NUL. With 2048 bytes and the text at 1300, 747 characters fit.
    std::memset(optionsBlock.data() + kOptionStringOffset, 0, optionsBlock.size() - kOptionStringOffset);
    // What does not fit before the block's end (and its NUL) is cut off.
    const std::size_t room = optionsBlock.size() - kOptionStringOffset - 1;
    std::memcpy(optionsBlock.data() + kOptionStringOffset, optionString.data(), std::min(optionString.size(), room));
    return driver_.EnumUv351(optionsBlock.data(), 2);
}

std::string FakeHost::OptionString() const {
    return reinterpret_cast<const char*>(optionsBlock.data() + kOptionStringOffset);
}

BreakpointRecord& FakeHost::AddBreakpoint(std::uint32_t kind, bool enabled, TargetAddress address,
                                          std::int32_t passCount, const char* command) {
    auto record = std::make_unique<BreakpointRecord>();
    // Leaves the next pointer null, so a new record ends the list.
    std::memset(record.get(), 0, sizeof(BreakpointRecord));
    record->flags = (kind & kBreakKindMask) | (enabled ? kBreakEnabled : 0);
    record->address = address;
    record->passCount = passCount;
    // The pointer is kept as given, so the command text must outlive the record.
    record->command = command;
    // Records are allocated one by one, so links and returned references stay good when the vector
    // grows.
    if (!breakpoints_.empty()) breakpoints_.back()->next = record.get();
    if (breakpointHead == nullptr) breakpointHead = record.get();
    breakpoints_.push_back(std::move(record));
    return *breakpoints_.back();
}

// Finds the record by address, not by content; one that is not in the list changes nothing.
void FakeHost::RemoveBreakpoint(const BreakpointRecord* record) {
    for (std::size_t i = 0; i < breakpoints_.size(); ++i) {
        if (breakpoints_[i].get() != record) continue;
        // Read before the erase below frees the record.
        BreakpointRecord* next = breakpoints_[i]->next;
        if (i == 0) {
            breakpointHead = next;
        } else {
            breakpoints_[i - 1]->next = next;
        }
        breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void FakeHost::ClearBreakpoints() {
    // The shared head is cleared first, so it never points at a freed record.
    breakpointHead = nullptr;
    breakpoints_.clear();
}

bool FakeHost::LoadImageFromHexFile(const std::string& path, std::string* error) {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImageRecord> records;
    // Both parts are built in locals and moved in only on success, so a failed load keeps the old
    // image. Moving the outer vector leaves the byte buffers where they are, and the record
    // pointers stay valid.
    if (!BuildImage(hexfile::ReadIntelHexFile(path), path + ": ", bytes, records, error)) return false;
    image_ = std::move(records);
    imageBytes_ = std::move(bytes);
    return true;
}

bool FakeHost::LoadImageFromHexText(std::string_view text, std::string* error) {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImageRecord> records;
    // There is no path here, so messages begin with "line N".
    if (!BuildImage(hexfile::ParseIntelHex(text), "", bytes, records, error)) return false;
    image_ = std::move(records);
    imageBytes_ = std::move(bytes);
    return true;
}

std::uint32_t FakeHost::MapMemory(TargetAddress start, std::uint32_t length, std::uint32_t attribute) {
    AddressRecord request{start, 0, length};
    return driver_.AG_MemAtt(1, attribute, &request);
}

// The driver answers by replacing the request's address with the location of the word. A nonzero
// result means there is none to return.
std::uint16_t* FakeHost::AttributeWordOf(TargetAddress address) {
    AddressRecord request{address, 0, 0};
    if (driver_.AG_MemAtt(2, 0, &request) != 0) return nullptr;
    return reinterpret_cast<std::uint16_t*>(request.address);
}

std::uint32_t FakeHost::ReadMemory(TargetAddress address, std::vector<std::uint8_t>& bytes, std::uint32_t count,
                                   std::uint32_t* error) {
    // Sized and zeroed first, so bytes the driver doesn't write read as 0. The error word is
    // copied out whatever the result.
    bytes.assign(count, 0);
    AddressRecord request{address, 0, count};
    const std::uint32_t result = driver_.AG_MemAcc(1, bytes.data(), &request, count);
    if (error != nullptr) *error = request.error;
    return result;
}

std::uint32_t FakeHost::WriteMemory(TargetAddress address, const std::vector<std::uint8_t>& bytes,
                                    std::uint32_t* error) {
    // The driver call takes a writable buffer; the copy keeps the caller's bytes unchanged.
    std::vector<std::uint8_t> copy = bytes;
    AddressRecord request{address, 0, static_cast<std::uint32_t>(copy.size())};
    const std::uint32_t result = driver_.AG_MemAcc(2, copy.data(), &request, static_cast<std::uint32_t>(copy.size()));
    if (error != nullptr) *error = request.error;
    return result;
}

std::vector<std::string> FakeHost::RegisterWindowLines(bool refresh) {
    std::vector<std::string> lines;
    // Empty until the driver has sent its window descriptor through the callback.
    if (!registerWindow) return lines;
    const RegisterWindowDescriptor& window = *registerWindow;
    // One refresh call for the whole window comes before the lines are formatted singly.
    if (refresh) window.format(window.items, 0x80000000u);
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        RegisterItem& item = window.items[i];
        // Name, text and highlight are read only after this call, so they show the item as just
        // formatted. Items without a name are left out.
        window.format(&item, 0);
        if (item.name[0] == '\0') continue;
        lines.push_back(std::string(item.name) + " " + item.text + (item.changed ? " *" : ""));
    }
    return lines;
}

// The first item with this name is edited. Names are compared as they stand, without formatting
// first. The value's length is not passed on, so it must hold as many bytes as the driver reads
// for that register.
bool FakeHost::EditRegister(const std::string& name, const std::vector<std::uint8_t>& value) {
    if (!registerWindow) return false;
    const RegisterWindowDescriptor& window = *registerWindow;
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        if (name == window.items[i].name) return window.apply(&window.items[i], value.data()) == 1;
    }
    return false;
}

int FakeHost::SessionEndMessages() const {
    int count = 0;
    for (const WindowMessage& m : messages) {
        // The same notice sent instead of posted is not counted.
        if (m.posted && m.wParam == kMessageSessionEnded) ++count;
    }
    return count;
}

std::vector<std::string> FakeHost::CommandLines() const {
    std::vector<std::string> lines;
    for (const CallbackEvent& event : callbacks) {
        if (event.code == kCallbackCommandLine) lines.push_back(event.commandLine);
    }
    return lines;
}

std::vector<std::string> FakeHost::OutputTexts() const {
    std::vector<std::string> texts;
    for (const OutputText& output : outputs) texts.push_back(output.text);
    return texts;
}

std::string FakeHost::AllOutput() const {
    std::string all;
    for (const OutputText& output : outputs) all += output.text;
    return all;
}

std::intptr_t ZK_CDECL FakeHost::CallbackThunk(std::uint32_t code, void* pointer) {
    FakeHost* host = currentHost;
    return host != nullptr ? host->OnCallback(code, pointer) : 0;
}

std::intptr_t FakeHost::OnCallback(std::uint32_t code, void* pointer) {
    CallbackEvent event{code, {}};
    switch (code) {
        case kCallbackProgress: {
            const auto* record = static_cast<const ProgressRecord*>(pointer);
            progress.push_back({record->job, record->percent, record->label != nullptr ? record->label : ""});
            // Runs before this event is added to callbacks, so a handler sees the new progress
            // entry but not yet the event.
            if (onNews) onNews();
            break;
        }
        // Copies the descriptor only; its items still belong to the driver.
        case kCallbackRegisterWindow: registerWindow = *static_cast<const RegisterWindowDescriptor*>(pointer); break;
        case kCallbackCommandLine: event.commandLine = static_cast<const char*>(pointer); break;
        // This request is answered with a pointer instead of 0, so it records its event itself and
        // returns early.
        case kCallbackNextImageRecord:
            callbacks.push_back(event);
            return reinterpret_cast<std::intptr_t>(NextImageRecord(static_cast<const ImageRecord*>(pointer)));
        default: break;
    }
    callbacks.push_back(event);
    return 0;
}

// Never null: past the last record comes one of length 0.
const ImageRecord* FakeHost::NextImageRecord(const ImageRecord* previous) {
    // A null previous record starts the walk.
    if (previous == nullptr) return image_.empty() ? &endOfImage_ : &image_.front();
    // The previous record is matched by address, so it must be a pointer handed out here, and the
    // image must not be replaced during a walk. Of three records, the second leads to the third;
    // the third, or an unknown pointer, leads to the end record.
    for (std::size_t i = 0; i + 1 < image_.size(); ++i) {
        if (&image_[i] == previous) return &image_[i + 1];
    }
    return &endOfImage_;
}

// Doesn't wait for anyone: the box is recorded, null texts as empty ones, and the preset answer is
// returned at once.
int FakeHost::OnMessageBox(void* context, std::uintptr_t owner, const char* text, const char* caption,
                           std::uint32_t style) {
    auto* host = static_cast<FakeHost*>(context);
    host->boxes.push_back(
        {owner, GbkToUtf8(text != nullptr ? text : ""), GbkToUtf8(caption != nullptr ? caption : ""), style});
    if (host->onNews) host->onNews();
    return host->boxAnswer_;
}

// Keeps lParam as a bare number and never follows it, unlike a sent message.
void FakeHost::OnPost(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam) {
    static_cast<FakeHost*>(context)->messages.push_back({true, window, message, wParam, lParam});
}

std::intptr_t FakeHost::OnSend(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    auto* host = static_cast<FakeHost*>(context);
    host->messages.push_back({false, window, message, wParam, lParam});
    // For these kinds lParam points to text, and for serial data to a record. Both are copied
    // during the call, so the driver may reuse its buffer afterwards.
    if (wParam == kMessageOutput || wParam == kMessageOutputDebugMode) {
        const std::string raw = reinterpret_cast<const char*>(lParam);
        host->outputs.push_back({wParam, raw, GbkToUtf8(raw)});
        if (host->onNews) host->onNews();
    } else if (wParam == kMessageSerial) {
        host->serialRecords.push_back(*reinterpret_cast<const SerialRecord*>(lParam));
    }
    return 0;
}

}  // namespace zelkar::host
