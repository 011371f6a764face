/*
 * Turns the type text of a cdb record into a CType. ParseCdbType takes the {size} off the front
 * and the sign off the back, then walks the comma-separated items between them. Items starting
 * with D go through ParseDeclarator and are appended in the order written; an S item in last place
 * goes through ParseBase. Only a bad size or sign is reported to the caller, while an item that
 * cannot be read clears what was collected and leaves an unknown type with its size and sign.
 */
#include "debuginfo/cdb_type.h"

#include <vector>

#include "debuginfo/parse_text.h"

namespace zelkar::tool::detail {
namespace {

using Declarator = CType::Declarator;

// The caller has already checked the leading 'D'. The reason is written through what without a
// null test, so a string must be passed even where it is not wanted.
std::optional<Declarator> ParseDeclarator(std::string_view item, std::string* what) {
    if (item.size() >= 2 && item[1] == 'A') {
        // "DA<count>d"
        const std::optional<uint32_t> count =
            item.size() >= 4 && item.back() == 'd' ? ParseDecimal(item.substr(2, item.size() - 3)) : std::nullopt;
        if (!count) {
            *what = "bad array declarator " + Quoted(item);
            return std::nullopt;
        }
        return Declarator{Declarator::Array, *count};
    }
    if (item.size() != 2) {
        *what = "bad declarator " + Quoted(item);
        return std::nullopt;
    }
    switch (item[1]) {
        case 'F': return Declarator{Declarator::Function};
        // The trailing true is what distinguishes this pointer from the default case below, which
        // also points into Space::Unknown.
        case 'G': return Declarator{Declarator::Pointer, 0, Space::Unknown, true};
        case 'C': return Declarator{Declarator::Pointer, 0, Space::Code};
        case 'X': return Declarator{Declarator::Pointer, 0, Space::Xdata};
        case 'D': return Declarator{Declarator::Pointer, 0, Space::Data};
        case 'I': return Declarator{Declarator::Pointer, 0, Space::Idata};
        case 'P': return Declarator{Declarator::Pointer, 0, Space::Pdata};
        default: return Declarator{Declarator::Pointer, 0, Space::Unknown};
    }
}

// "SC", "SI", "STpoint", "SB0$1" (a __bit, or a bit-field in a struct).
void ParseBase(std::string_view item, CType& type) {
    // The first two characters choose the base, and only SB and ST read what follows them. The
    // caller passes at least two characters.
    const std::string_view code = item.substr(0, 2);
    if (code == "SC") {
        type.base = CType::Base::Char;
    } else if (code == "SS") {
        type.base = CType::Base::Short;
    } else if (code == "SI") {
        type.base = CType::Base::Int;
    } else if (code == "SL") {
        type.base = CType::Base::Long;
    } else if (code == "SF") {
        type.base = CType::Base::Float;
    } else if (code == "SV") {
        type.base = CType::Base::Void;
    } else if (code == "SX") {
        type.base = CType::Base::Bit;
    } else if (code == "SB") {
        type.base = CType::Base::Bit;
        // "SB<start>$<width>"; a form sdcc does not write stays a plain bit.
        const std::vector<std::string_view> bits = Split(item.substr(2), '$');
        const std::optional<uint32_t> start = bits.size() == 2 ? ParseDecimal(bits[0]) : std::nullopt;
        const std::optional<uint32_t> width = bits.size() == 2 ? ParseDecimal(bits[1]) : std::nullopt;
        // "SB3$2" is a field of 2 bits starting at bit 3. The start has to lie within the first
        // byte and the width between 1 and 32; otherwise both members stay as they were.
        if (start && width && *start < 8 && *width >= 1 && *width <= 32) {
            type.bitStart = *start;
            type.bitWidth = *width;
        }
    } else if (code == "ST") {
        type.base = CType::Base::Struct;
        // Only the tag is known here. The reader of the record adds the module it belongs to.
        type.structName = std::string(item.substr(2));
    } else {
        type.base = CType::Base::Unknown;
    }
}

}  // namespace

std::optional<CType> ParseCdbType(std::string_view text, std::string* what) {
    const size_t close = text.find('}');
    if (text.empty() || text.front() != '{' || close == std::string_view::npos) {
        *what = "type does not start with {size}";
        return std::nullopt;
    }
    CType type;
    const std::optional<uint32_t> size = ParseDecimal(text.substr(1, close - 1));
    if (!size) {
        *what = "bad type size " + Quoted(text.substr(0, close + 1));
        return std::nullopt;
    }
    type.size = *size;
    const std::string_view rest = text.substr(close + 1);
    // For "{3}DG,STpoint:S" the rest is "DG,STpoint:S", the sign "S" and the chain "DG,STpoint". A
    // missing colon leaves the sign empty, which the test below refuses, so colon is a real
    // position after it.
    const size_t colon = rest.rfind(':');
    const std::string_view sign = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (sign != "U" && sign != "S") {
        *what = "type does not end in :U or :S";
        return std::nullopt;
    }
    type.isUnsigned = sign == "U";
    const std::string_view chain = rest.substr(0, colon);
    if (chain.empty()) return type;  // _Bool: sdcc writes no base at all

    // An item this reader does not know (a newer sdcc's, or damage) makes
    // the type unknown, keeping its size: the symbol still reads, and the
    // rest of the file with it.
    const auto unknown = [&type] {
        // Items before the unreadable one may already have been stored, so each member they can
        // have set is reset.
        type.declarators.clear();
        type.base = CType::Base::Unknown;
        type.structName.clear();
        type.bitStart = type.bitWidth = 0;
        return type;
    };
    const std::vector<std::string_view> items = Split(chain, ',');
    // The extra one is the base type, which takes the last place after the declarators.
    if (items.size() > kMaxDeclarators + 1) return unknown();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        const bool last = i + 1 == items.size();
        if (!item.empty() && item.front() == 'D') {
            // The reason is dropped because a bad declarator is no error here; it makes the type
            // unknown.
            std::string ignored;
            const std::optional<Declarator> declarator = ParseDeclarator(item, &ignored);
            if (!declarator) return unknown();
            type.declarators.push_back(*declarator);
        } else if (last && item.size() >= 2 && item.front() == 'S') {
            ParseBase(item, type);
        } else if (!last || !item.empty()) {
            return unknown();
        }
        // An empty last item: a pointer to or function returning _Bool,
        // whose base sdcc writes as nothing.
    }
    return type;
}

}  // namespace zelkar::tool::detail
