// C-like text for an object read from the target, given its cdb type.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <span>
#include <string>

#include "debuginfo/c_type_layout.h"
#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

using Bytes = std::span<const uint8_t>;

// Pads with zeros to at least `digits` and never cuts: 0x5 with 2 digits is "0x05".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string HexBytes(Bytes bytes) {
    std::string text = "{";
    for (size_t i = 0; i < bytes.size(); ++i) text += (i ? ", " : "") + Hex(bytes[i], 2);
    return text + "}";
}

// sdcc mcs51 keeps every multi-byte value low byte first.
uint64_t LittleEndian(Bytes bytes) {
    // Starts at the last byte, the highest: {0x34, 0x12} gives 0x12, then 0x1234. Callers pass at
    // most 8 bytes, since more would push the high ones out of the value.
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// Plain ASCII, whatever the locale; bytes from 0x80 up count as not printable.
bool Printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

std::string Escaped(uint8_t c, char quote) {
    if (c == uint8_t(quote) || c == '\\') return std::string("\\") + char(c);
    return std::string(1, char(c));
}

// Needs a size of 1 to 8 and at least that many bytes, which FormatBase checks first; a size of 0
// would shift by 64.
std::string FormatInteger(const CType& type, Bytes bytes, unsigned size) {
    const uint64_t raw = LittleEndian(bytes.first(size));
    if (type.isUnsigned) return std::to_string(raw);
    // Moves the value's sign bit up to bit 63, then shifts back with sign: for 2 bytes, 0xFFFE
    // goes up and down by 48 and comes out as -2.
    const unsigned unused = 64 - 8 * size;
    return std::to_string(int64_t(raw << unused) >> unused);
}

// The byte 0x41 reads "65 'A'"; 0xFF has no character and is just 255, or -1 when signed.
std::string FormatChar(const CType& type, uint8_t byte) {
    const std::string number = type.isUnsigned ? std::to_string(byte) : std::to_string(int8_t(byte));
    return Printable(byte) ? number + " '" + Escaped(byte, '\'') + "'" : number;
}

// A bit-field's bits from type.bitStart up, sign-extended when it is
// signed; a bit (width 0 or 1) as 0 or 1.
std::string FormatBits(const CType& type, Bytes bytes) {
    const unsigned width = type.bitWidth > 1 ? type.bitWidth : 1;
    // Bytes the field touches, rounded up: 4 bits from bit 6 need (6 + 4 + 7) / 8 = 2. With {0x40,
    // 0x02} the raw value 0x0240 shifted down by 6 gives 9, which is -7 if the field is signed.
    const unsigned spanned = (type.bitStart + width + 7) / 8;
    const uint64_t raw = LittleEndian(bytes.first(std::min<size_t>(bytes.size(), std::min(spanned, 8u))));
    const uint64_t bits = (raw >> type.bitStart) & ((uint64_t(1) << width) - 1);
    // A bit of width 0 leaves here, because the sign extension below would turn a set bit into -1.
    if (type.isUnsigned || type.bitWidth == 0) return std::to_string(bits);
    const unsigned unused = 64 - width;
    return std::to_string(int64_t(bits << unused) >> unused);
}

std::string FormatBase(const CType& type, Bytes bytes) {
    const unsigned size = detail::BaseSize(type);
    // A base without a known size, or a read that came back too short, is shown as the bytes there
    // are.
    if (size == 0 || bytes.size() < size) return HexBytes(bytes);
    switch (type.base) {
        case CType::Base::Char:
            if (size == 1) return FormatChar(type, bytes[0]);
            break;
        case CType::Base::Short:
        case CType::Base::Int:
        case CType::Base::Long:
            if (size <= 8) return FormatInteger(type, bytes, size);
            break;
        case CType::Base::Float:
            if (size == 4) {
                // The bits are rebuilt as an integer first, so the result does not depend on the
                // host's byte order: {0x00, 0x00, 0xC0, 0x3F} is 0x3FC00000, printed as 1.5.
                char text[32];
                std::snprintf(text, sizeof text, "%g",
                              double(std::bit_cast<float>(uint32_t(LittleEndian(bytes.first(4))))));
                return text;
            }
            break;
        case CType::Base::Bit: return FormatBits(type, bytes);
        default: break;
    }
    return HexBytes(bytes.first(size));
}

// The tag byte decoded as sdcc's __gptrget does: bit 7 code, else bit 6
// clear xdata, else bit 5 pdata, else internal RAM through @R0.
std::string FormatPointer(const CType::Declarator& pointer, Bytes bytes) {
    const unsigned size = detail::PointerSize(pointer);
    if (size == 0 || bytes.size() < size) return HexBytes(bytes);
    // A generic pointer is two address bytes and then the tag: {0x34, 0x12, 0x80} reads "0x1234
    // (code)".
    const unsigned address = unsigned(LittleEndian(bytes.first(size == 3 ? 2 : size)));
    Space space = pointer.pointsInto;
    std::string oddTag;
    if (pointer.generic) {
        const uint8_t tag = bytes[2];
        space = tag & 0x80 ? Space::Code : !(tag & 0x40) ? Space::Xdata : tag & 0x20 ? Space::Pdata : Space::Data;
        // These four tags are the plain ones, one for each space. Another tag still selects a
        // space by its bits but is shown too: 0xC0 gives "code, tag 0xC0".
        if (tag != 0x00 && tag != 0x40 && tag != 0x60 && tag != 0x80) oddTag = ", tag " + Hex(tag, 2);
    }
    if (space == Space::Code || space == Space::Xdata) {
        return Hex(address, 4) + " (" + SpaceName(space) + oddTag + ")";
    }
    // Data, idata and pdata pointers use the low byte only.
    const unsigned low = address & 0xFF;
    // Access through @R0 reaches the upper internal RAM from 0x80 on, which is idata; direct
    // addressing there would mean the SFRs.
    if (space == Space::Data && low >= 0x80) space = Space::Idata;
    return Hex(low, 2) + " (" + SpaceName(space) + oddTag + ")";
}

// "zelkar" when the bytes hold printable text ended by a NUL.
bool FormatText(Bytes bytes, std::string* text) {
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0) {
        if (!Printable(bytes[length])) return false;
        ++length;
    }
    // An array that starts with NUL or has none is no text, so the caller lists its elements.
    // Bytes after the first NUL are not shown.
    if (length == 0 || length == bytes.size()) return false;
    *text = "\"";
    for (size_t i = 0; i < length; ++i) *text += Escaped(bytes[i], '"');
    *text += "\"";
    return true;
}

// Peels off one declarator per call, the outermost first, until a pointer or the bare base is
// left: an int [2][2] holding 1 to 4 becomes "{{1, 2}, {3, 4}}".
std::string FormatObject(const CType& type, Bytes bytes) {
    if (type.size != 0 && bytes.size() > type.size) bytes = bytes.first(type.size);
    if (type.declarators.empty()) return FormatBase(type, bytes);
    const CType::Declarator& outer = type.declarators.front();
    if (outer.kind == CType::Declarator::Pointer) return FormatPointer(outer, bytes);
    const std::optional<CType> element = detail::ElementType(type);
    // Functions, arrays that do not divide evenly and short reads end here as raw bytes; the
    // length check keeps each subspan below inside the data.
    if (outer.kind != CType::Declarator::Array || !element || element->size == 0 || bytes.size() < type.size) {
        return HexBytes(bytes);
    }
    std::string text;
    if (element->declarators.empty() && element->base == CType::Base::Char && element->size == 1 &&
        FormatText(bytes, &text)) {
        return text;
    }
    text = "{";
    for (unsigned i = 0; i < outer.count; ++i) {
        text += (i ? ", " : "") + FormatObject(*element, bytes.subspan(size_t(i) * element->size, element->size));
    }
    return text + "}";
}

}  // namespace

std::string FormatValue(const CType& type, const std::vector<uint8_t>& bytes) {
    // Checked once, before the recursion starts, because each level below only has fewer
    // declarators.
    if (type.declarators.size() > detail::kMaxDeclarators) return HexBytes(bytes);
    return FormatObject(type, Bytes(bytes));
}

}  // namespace zelkar::tool
