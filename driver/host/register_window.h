// The IDE's register window: the tables handed over at session start, the
// snapshot its lines are formatted from, and the window's two functions.
#pragma once

#include <array>
#include <cstdint>

#include <zelkar/ide_records.h>
#include "driver/target/register_cache.h"

namespace zelkar {

class Driver;

class RegisterWindow {
public:
    RegisterWindow();

    // Valid for the duration of the registration call only; the tables it
    // points to live as long as the driver.
    RegisterWindowDescriptor Descriptor();

    void FormatRegisterItem(Driver& driver, RegisterItem* item, std::uint32_t request);
    std::uint32_t ApplyRegisterEdit(Driver& driver, RegisterItem* item, const std::uint8_t* value);

    RegisterCache snapshot;
    std::array<RegisterGroup, 2> groups{};
    std::array<RegisterItem, 22> items{};
};

}  // namespace zelkar
