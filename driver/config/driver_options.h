// The user's options as the IDE stores them in the project: "-S%d -B%d -O%d".
#pragma once

#include <cstddef>
#include <cstdint>

#include <zelkar/ide_protocol.h>

namespace zelkar {

constexpr std::int32_t OPT_SPARE0 = 0x1;
constexpr std::int32_t OPT_SPARE1 = 0x2;
constexpr std::int32_t OPT_SPARE2 = 0x4;
constexpr std::int32_t OPT_ERASE = kOptionErase;
constexpr std::int32_t OPT_PROGRAM = kOptionProgram;
constexpr std::int32_t OPT_VERIFY = kOptionVerify;
constexpr std::int32_t OPT_FLASH_MASK = kOptionErase | kOptionProgram | kOptionVerify;

// All 0 until the first parse; every parse starts from the defaults.
struct DriverOptions {
    std::int32_t comPort = 0;
    std::int32_t baudRate = 0;
    std::int32_t optionBits = 0;

    bool operator==(const DriverOptions&) const = default;
};

// The longest text the format can give ("-S-2147483648 -B-2147483648
// -O-2147483648") and its NUL.
constexpr std::size_t kOptionStringCapacity = 42;

void ParseOptionString(DriverOptions& options, const char* text);
// Writes at most kOptionStringCapacity bytes, NUL included.
void FormatOptionString(const DriverOptions& options, char* buffer);

// A check box's bit: cleared, then set again while the box is checked.
inline void SetOptionBit(DriverOptions& options, std::int32_t bit, bool checked) {
    options.optionBits &= ~bit;
    if (checked) options.optionBits |= bit;
}

}  // namespace zelkar
