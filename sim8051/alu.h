// Arithmetic of the 8051 ALU with its PSW flags. Pure functions, so the
// flag rules can be tested without a core around them.
#pragma once

#include <array>
#include <cstdint>

#include "sim8051/sfr_map.h"

namespace zelkar::sim8051::alu {

// A result byte plus the flags the instruction defines, as PSW bits
// (CY 0x80, AC 0x40, OV 0x04). `mask` says which PSW bits the instruction
// writes; the others keep their value.
struct Result {
    uint8_t value;
    uint8_t flags;
    uint8_t mask;
};

inline constexpr uint8_t kArithMask = sfr::kPswCy | sfr::kPswAc | sfr::kPswOv;

// ADD / ADDC: CY = carry out of bit 7, AC = carry out of bit 3,
// OV = carry out of bit 6 differs from carry out of bit 7.
constexpr Result Add(uint8_t a, uint8_t b, bool carryIn) {
    const unsigned c = carryIn ? 1 : 0;
    const unsigned sum = unsigned(a) + b + c;
    const unsigned cy = sum >> 8;
    const unsigned ac = ((a & 0x0Fu) + (b & 0x0Fu) + c) >> 4;
    const unsigned c6 = ((a & 0x7Fu) + (b & 0x7Fu) + c) >> 7;
    const unsigned ov = cy ^ c6;
    return {uint8_t(sum), uint8_t(cy << 7 | ac << 6 | ov << 2), kArithMask};
}

// SUBB: CY = borrow into bit 7, AC = borrow into bit 3 (from bit 4),
// OV = borrow into bit 6 differs from borrow into bit 7.
constexpr Result Subb(uint8_t a, uint8_t b, bool borrowIn) {
    const unsigned c = borrowIn ? 1 : 0;
    const unsigned cy = unsigned(a) < b + c;
    const unsigned ac = (a & 0x0Fu) < (b & 0x0Fu) + c;
    const unsigned b6 = (a & 0x7Fu) < (b & 0x7Fu) + c;
    const unsigned ov = cy ^ b6;
    return {uint8_t(a - b - c), uint8_t(cy << 7 | ac << 6 | ov << 2), kArithMask};
}

// DA A: adjusts after a BCD addition. Only CY is written, and it is only
// ever set, never cleared.
constexpr Result DecimalAdjust(uint8_t a, bool cy, bool ac) {
    unsigned v = a;
    bool carry = cy;
    if ((v & 0x0F) > 9 || ac) {
        v += 0x06;
        if (v > 0xFF) carry = true;
        v &= 0xFF;
    }
    if ((v >> 4) > 9 || carry) {
        v += 0x60;
        if (v > 0xFF) carry = true;
        v &= 0xFF;
    }
    return {uint8_t(v), uint8_t(carry ? sfr::kPswCy : 0), sfr::kPswCy};
}

// MUL AB: B:A = A*B. CY cleared, OV set when the product exceeds 0xFF.
struct MulDivResult {
    uint8_t a;
    uint8_t b;
    uint8_t flags;  // CY and OV as PSW bits; AC untouched
};

constexpr MulDivResult Multiply(uint8_t a, uint8_t b) {
    const unsigned p = unsigned(a) * b;
    return {uint8_t(p), uint8_t(p >> 8), uint8_t(p > 0xFF ? sfr::kPswOv : 0)};
}

// DIV AB: A = A/B, B = A%B, CY and OV cleared. Division by zero is
// undefined on real chips; this core sets OV and leaves A and B unchanged.
constexpr MulDivResult Divide(uint8_t a, uint8_t b) {
    if (b == 0) return {a, b, sfr::kPswOv};
    return {uint8_t(a / b), uint8_t(a % b), 0};
}

inline constexpr uint8_t kMulDivMask = sfr::kPswCy | sfr::kPswOv;

// PSW.0: 1 when ACC holds an odd number of ones.
inline constexpr std::array<uint8_t, 256> kParity = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned ones = 0;
        for (unsigned x = v; x; x >>= 1) ones += x & 1;
        t[v] = uint8_t(ones & 1);
    }
    return t;
}();

}  // namespace zelkar::sim8051::alu
