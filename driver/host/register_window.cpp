/*
 * Fills the register window's tables, formats its lines from one register snapshot and answers
 * edits. Descriptor hands the tables to the host with two functions that reach the driver through
 * CallbackDriver. A refresh request reads the registers into the snapshot; a format request then
 * compares a line's value there with the one it showed last, without reading the target. Edits are
 * compared with the same snapshot and leave it unchanged.
 */
#include "driver/host/register_window.h"

#include <cstdio>
#include <cstring>

#include "driver/host/driver.h"

namespace zelkar {

namespace {

struct ItemRow {
    std::uint16_t id;
    const char* name;
    std::uint16_t group;
};

// The constructor copies row i into items[i], so the row count must match the size of that array.
// The id, not the position, decides which value a line shows.
constexpr ItemRow kRows[22] = {
    {kLineR0, "r0", kGroupRegs},     {kLineR0 + 1, "r1", kGroupRegs}, {kLineR0 + 2, "r2", kGroupRegs},
    {kLineR0 + 3, "r3", kGroupRegs}, {kLineR0 + 4, "r4", kGroupRegs}, {kLineR0 + 5, "r5", kGroupRegs},
    {kLineR0 + 6, "r6", kGroupRegs}, {kLineR7, "r7", kGroupRegs},     {kLineAcc, "a", kGroupSys},
    {kLineB, "b", kGroupSys},        {kLineSp, "sp", kGroupSys},      {kLineDptr, "dptr", kGroupSys},
    {kLinePc, "PC  $", kGroupSys},   {kLinePsw, "psw", kGroupSys},    {kLinePswP, "p", kGroupSys},
    {kLinePswF1, "f1", kGroupSys},   {kLinePswOv, "ov", kGroupSys},   {kLinePswRs, "rs", kGroupSys},
    {kLinePswF0, "f0", kGroupSys},   {kLinePswAc, "ac", kGroupSys},   {kLinePswCy, "cy", kGroupSys},
    {kLineBlank, "", kGroupSys},
};

// The mask selects the field in place, then the shift moves it down to bit 0.
struct PswField {
    std::uint8_t mask;
    std::uint8_t shift;
};
// Indexed by id - kLinePswP.
constexpr PswField kPswFields[7] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x18, 3}, {0x20, 5}, {0x40, 6}, {0x80, 7}};

const char kFormatByte[] = "0x%02x";
const char kFormatWord[] = "0x%04x";
const char kFormatBit[] = "%d       ";

// The value a line shows and the format of its text; false for lines that
// have no value of their own.
bool ValueOf(const RegisterCache& r, std::uint16_t id, std::uint32_t& value, const char*& format) {
    // The id itself indexes the register array, so the ids of r0 to r7 must be 0 to 7.
    if (id <= kLineR7) {
        value = r.r[id];
        format = kFormatByte;
        return true;
    }
    switch (id) {
        case kLineAcc:
            value = r.acc;
            format = kFormatByte;
            return true;
        case kLineB:
            value = r.b;
            format = kFormatByte;
            return true;
        case kLineSp:
            value = r.sp;
            format = kFormatByte;
            return true;
        case kLineDptr:
            // With dph 0x12 and dpl 0x34 this gives 0x1234.
            value = r.dph * 256u + r.dpl;
            format = kFormatWord;
            return true;
        case kLinePsw:
            value = r.psw;
            format = kFormatByte;
            return true;
        default: break;
    }
    if (id >= kLinePswP && id <= kLinePswCy) {
        const PswField field = kPswFields[id - kLinePswP];
        // For psw 0xD8 the entry {0x18, 3} keeps 0x18 and shifts it to 3. It is the one two-bit
        // field; the other entries give 0 or 1.
        value = (r.psw & field.mask) >> field.shift;
        format = kFormatBit;
        return true;
    }
    return false;
}

void ZK_CDECL FormatThunk(RegisterItem* item, std::uint32_t request) {
    if (Driver* driver = CallbackDriver()) driver->registerWindow.FormatRegisterItem(*driver, item, request);
}

// With no driver registered the answer is 0, the same as a refused edit.
std::uint32_t ZK_CDECL ApplyThunk(RegisterItem* item, const std::uint8_t* value) {
    Driver* driver = CallbackDriver();
    return driver != nullptr ? driver->registerWindow.ApplyRegisterEdit(*driver, item, value) : 0;
}

}  // namespace

RegisterWindow::RegisterWindow() {
    groups[kGroupRegs] = RegisterGroup{0, 1, "Regs"};
    groups[kGroupSys] = RegisterGroup{0, 1, "Sys"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        RegisterItem& item = items[i];
        std::memset(&item, 0, sizeof item);
        item.marker = 1;
        item.group = kRows[i].group;
        item.id = kRows[i].id;
        // At most one byte less than the field is copied, and the record was zeroed above, so even
        // a shortened name ends in a null.
        std::strncpy(item.name, kRows[i].name, sizeof item.name - 1);
        item.isPc = kRows[i].id == kLinePc;
        item.editable = kRows[i].id != kLineBlank;
    }
}

RegisterWindowDescriptor RegisterWindow::Descriptor() {
    const auto groupCount = static_cast<std::uint32_t>(groups.size());
    const auto itemCount = static_cast<std::uint32_t>(items.size());
    return RegisterWindowDescriptor{groupCount, itemCount, groups.data(), items.data(), &FormatThunk, &ApplyThunk};
}

void RegisterWindow::FormatRegisterItem(Driver& driver, RegisterItem* item, std::uint32_t request) {
    if (driver.flags.sessionClosed) return;
    // The action sits in the upper bits of the request. Whatever is neither ignore nor refresh
    // formats the given item.
    const std::uint32_t action = request >> kFormatRequestShift;
    if (action == kFormatIgnore) return;
    // A refresh serves the window as a whole: it replaces the snapshot, passes the PC on if the
    // host gave a cell for it, and returns without touching item.
    if (action == kFormatRefresh) {
        driver.registers.ReadAll();
        snapshot = driver.registers.Snapshot();
        if (driver.host.hostPcCell != nullptr) *driver.host.hostPcCell = snapshot.pc;
        driver.ClosingCheck();
        return;
    }
    item->redraw = 0;
    // lastValue starts at 0, so a register that reads 0 at first would count as unchanged and keep
    // an empty text; this test gets it formatted anyway.
    const bool textEmpty = item->text[0] == '\0';
    std::uint32_t value = 0;
    if (item->id == kLinePc) {
        if (snapshot.pc != item->lastValue || textEmpty) {
            // Only the low 16 bits are shown, while the comparison and lastValue use the whole
            // value.
            std::snprintf(item->text, sizeof item->text, kFormatWord, snapshot.pc & 0xFFFF);
            item->redraw = 1;
        }
        item->lastValue = snapshot.pc;
        item->changed = 0;
        return;  // the PC line is never highlighted
    }
    if (item->id == kLineNotFormatted1 || item->id == kLineNotFormatted2) return;
    const char* format = nullptr;
    // ValueOf has to stand on the left because it sets value for the comparison. For the blank
    // line it returns false and value stays 0, equal to the initial lastValue, so no change is
    // marked.
    if (ValueOf(snapshot, item->id, value, format) && (value != item->lastValue || textEmpty)) {
        std::snprintf(item->text, sizeof item->text, format, static_cast<int>(value));
    }
    // Highlight a change once, then clear the highlight on the next format.
    if (value != item->lastValue) {
        // If a line goes from 0x10 to 0x11, this format sets changed and redraw, the next one with
        // 0x11 clears changed and redraws once more, and the one after that leaves redraw at 0.
        item->changed = 1;
        item->redraw = 1;
    } else if (item->changed == 1) {
        item->changed = 0;
        item->redraw = 1;
    }
    item->lastValue = value;
    item->lastValueHigh = 0;
}

// The probe cannot write registers: an edit is taken only when it asks for
// the value already shown; any other is refused and the user told why.
std::uint32_t RegisterWindow::ApplyRegisterEdit(Driver& driver, RegisterItem* item, const std::uint8_t* value) {
    // These refusals, like the one for an unknown id below, are silent; the notice appears only
    // for an edit that differs from the snapshot.
    if (driver.flags.sessionClosed || driver.flags.targetRunning) return 0;
    const std::uint16_t id = item->id;
    // The edit is made on a copy, so the values the lines are formatted from stay as they were
    // read.
    RegisterCache edited = snapshot;
    if (id <= kLineR7) {
        edited.r[id] = value[0];
    } else if (id == kLineAcc) {
        edited.acc = value[0];
    } else if (id == kLineB) {
        edited.b = value[0];
    } else if (id == kLineSp) {
        edited.sp = value[0];
    } else if (id == kLineDptr) {
        // The low byte comes first: the bytes 0x34, 0x12 mean 0x1234.
        edited.dpl = value[0];
        edited.dph = value[1];
    } else if (id == kLinePc) {
        // The host supplies 16 bits, low byte first. kCodeSpace is added because the PC is
        // compared whole with the snapshot's.
        edited.pc = kCodeSpace | static_cast<std::uint32_t>(value[0] | value[1] << 8);
    } else if (id == kLinePsw) {
        edited.psw = value[0];
    } else if (id >= kLinePswP && id <= kLinePswCy) {
        const PswField field = kPswFields[id - kLinePswP];
        // Replaces one field and keeps the other bits. With psw 0x81, mask 0x18, shift 3 and value
        // 2, the field becomes 0x10 and the result 0x91. Excess bits are cut off, so a value of 5
        // counts as 1 here.
        edited.psw = static_cast<std::uint8_t>(((value[0] << field.shift) & field.mask) | (snapshot.psw & ~field.mask));
    } else {
        return 0;
    }
    if (edited == snapshot) return 1;
    driver.cannotWrite.Say();
    return 0;
}

}  // namespace zelkar
