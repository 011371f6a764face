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

constexpr ItemRow kRows[22] = {
    {0x0000, "r0", 0}, {0x0001, "r1", 0},   {0x0002, "r2", 0},    {0x0003, "r3", 0},  {0x0004, "r4", 0},
    {0x0005, "r5", 0}, {0x0006, "r6", 0},   {0x0007, "r7", 0},    {0x0010, "a", 1},   {0x0011, "b", 1},
    {0x0012, "sp", 1}, {0x0013, "dptr", 1}, {0x0014, "PC  $", 1}, {0x0100, "psw", 1}, {0x0101, "p", 1},
    {0x0102, "f1", 1}, {0x0103, "ov", 1},   {0x0104, "rs", 1},    {0x0105, "f0", 1},  {0x0106, "ac", 1},
    {0x0107, "cy", 1}, {0x0108, "", 1},
};

constexpr std::uint16_t kIdPc = 0x0014;

struct PswField {
    std::uint8_t mask;
    std::uint8_t shift;
};
// Indexed by id - 0x0101.
constexpr PswField kPswFields[7] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x18, 3}, {0x20, 5}, {0x40, 6}, {0x80, 7}};

const char kFormatByte[] = "0x%02x";
const char kFormatWord[] = "0x%04x";
const char kFormatBit[] = "%d       ";

// The value a line shows and the format of its text; false for lines that
// have no value of their own.
bool ValueOf(const RegisterCache& r, std::uint16_t id, std::uint32_t& value, const char*& format) {
    if (id <= 0x0007) {
        value = r.r[id];
        format = kFormatByte;
        return true;
    }
    switch (id) {
        case 0x0010:
            value = r.acc;
            format = kFormatByte;
            return true;
        case 0x0011:
            value = r.b;
            format = kFormatByte;
            return true;
        case 0x0012:
            value = r.sp;
            format = kFormatByte;
            return true;
        case 0x0013:
            value = r.dph * 256u + r.dpl;
            format = kFormatWord;
            return true;
        case 0x0100:
            value = r.psw;
            format = kFormatByte;
            return true;
        default: break;
    }
    if (id >= 0x0101 && id <= 0x0107) {
        const PswField field = kPswFields[id - 0x0101];
        value = (r.psw & field.mask) >> field.shift;
        format = kFormatBit;
        return true;
    }
    return false;
}

void ZK_CDECL FormatThunk(RegisterItem* item, std::uint32_t request) {
    if (Driver* driver = CallbackDriver()) driver->registerWindow.FormatRegisterItem(*driver, item, request);
}

std::uint32_t ZK_CDECL ApplyThunk(RegisterItem* item, const std::uint8_t* value) {
    Driver* driver = CallbackDriver();
    return driver != nullptr ? driver->registerWindow.ApplyRegisterEdit(*driver, item, value) : 0;
}

}  // namespace

RegisterWindow::RegisterWindow() {
    groups[0] = RegisterGroup{0, 1, "Regs"};
    groups[1] = RegisterGroup{0, 1, "Sys"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        RegisterItem& item = items[i];
        std::memset(&item, 0, sizeof item);
        item.marker = 1;
        item.group = kRows[i].group;
        item.id = kRows[i].id;
        std::strncpy(item.name, kRows[i].name, sizeof item.name - 1);
        item.isPc = kRows[i].id == kIdPc;
        item.editable = kRows[i].id != 0x0108;
    }
}

RegisterWindowDescriptor RegisterWindow::Descriptor() {
    return RegisterWindowDescriptor{2, 22, groups.data(), items.data(), &FormatThunk, &ApplyThunk};
}

void RegisterWindow::FormatRegisterItem(Driver& driver, RegisterItem* item, std::uint32_t request) {
    if (driver.flags.sessionClosed) return;
    const std::uint32_t action = request >> 28;
    if (action == kFormatIgnore) return;
    if (action == kFormatRefresh) {
        driver.ReadAllRegisters();
        snapshot = driver.registers;
        if (driver.host.hostPcCell != nullptr) *driver.host.hostPcCell = snapshot.pc;
        driver.ClosingCheck();
        return;
    }
    item->redraw = 0;
    const bool textEmpty = item->text[0] == '\0';
    std::uint32_t value = 0;
    if (item->id == kIdPc) {
        if (snapshot.pc != item->lastValue || textEmpty) {
            std::snprintf(item->text, sizeof item->text, kFormatWord, snapshot.pc & 0xFFFF);
            item->redraw = 1;
        }
        item->lastValue = snapshot.pc;
        item->changed = 0;
        return;  // the PC line is never highlighted
    }
    if (item->id == 0x0015 || item->id == 0x0016) return;
    const char* format = nullptr;
    if (ValueOf(snapshot, item->id, value, format) && (value != item->lastValue || textEmpty)) {
        std::snprintf(item->text, sizeof item->text, format, static_cast<int>(value));
    }
    // Highlight a change once, then clear the highlight on the next format.
    if (value != item->lastValue) {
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
    if (driver.flags.sessionClosed || driver.flags.targetRunning) return 0;
    const std::uint16_t id = item->id;
    RegisterCache edited = snapshot;
    if (id <= 0x0007) {
        edited.r[id] = value[0];
    } else if (id == 0x0010) {
        edited.acc = value[0];
    } else if (id == 0x0011) {
        edited.b = value[0];
    } else if (id == 0x0012) {
        edited.sp = value[0];
    } else if (id == 0x0013) {
        edited.dpl = value[0];
        edited.dph = value[1];
    } else if (id == kIdPc) {
        edited.pc = kCodeSpace | static_cast<std::uint32_t>(value[0] | value[1] << 8);
    } else if (id == 0x0100) {
        edited.psw = value[0];
    } else if (id >= 0x0101 && id <= 0x0107) {
        const PswField field = kPswFields[id - 0x0101];
        edited.psw = static_cast<std::uint8_t>(((value[0] << field.shift) & field.mask) | (snapshot.psw & ~field.mask));
    } else {
        return 0;
    }
    if (edited == snapshot) return 1;
    driver.SayCannotWriteData();
    return 0;
}

}  // namespace zelkar
