// Values as text: tool::FormatValue's C-like forms, with the members of
// structs and unions that the debug information lays out.
#include "debugmodel/c_types.h"
#include "debugmodel/expression.h"
#include "debugmodel/target_reads.h"

namespace zelkar::debug {
namespace {

using tool::CType;

// Structs inside structs inside arrays...: a cdb that nests a struct in
// itself would recurse for ever.
constexpr int kMaxNesting = 16;

// True for a struct and for arrays of structs in any number of dimensions. S a[2][3] passes, while
// S* a[2] has a pointer among its declarators and is left to tool::FormatValue.
bool HoldsStruct(const CType& type) {
    for (const CType::Declarator& declarator : type.declarators) {
        if (declarator.kind != CType::Declarator::Array) return false;
    }
    return type.base == CType::Base::Struct;
}

// Cuts the bytes into one slice per member or element and formats each slice by calling itself.
// When the nesting limit is reached, the layout is unknown or the bytes are too few, the whole
// value goes to tool::FormatValue and any text built so far at this level is dropped.
std::string Format(const CType& type, const std::vector<std::uint8_t>& bytes, const tool::DebugInfo& info, int depth) {
    if (depth < kMaxNesting && detail::IsStruct(type)) {
        if (const tool::StructLayout* layout = info.FindStruct(type.structName, type.structModule)) {
            std::string text = "{";
            for (const tool::StructLayout::Member& member : layout->members) {
                const CType& memberType = member.type;
                const bool bits = memberType.base == CType::Base::Bit && memberType.declarators.empty();
                // For a bit-field this size is only a lower bound: one that starts at bit 6 and is
                // 4 bits wide needs (6 + 4 + 7) / 8 = 2 bytes. It is then cut to the bytes that
                // remain, so a bit-field never fails the length check below.
                std::size_t size = detail::SizeOf(memberType, info);
                // Has to come first: the subtractions below are unsigned and would wrap for an
                // offset past the end.
                if (member.offset > bytes.size()) return tool::FormatValue(type, bytes);
                // A bit-field's bytes are as many as its bits span, whatever sdcc wrote.
                if (bits)
                    size = std::min(std::max<std::size_t>(size, (memberType.bitStart + memberType.bitWidth + 7) / 8),
                                    bytes.size() - member.offset);
                if (size > bytes.size() - member.offset) return tool::FormatValue(type, bytes);
                const std::vector<std::uint8_t> part(bytes.begin() + member.offset,
                                                     bytes.begin() + std::ptrdiff_t(member.offset + size));
                // The text is longer than the opening brace from the second member on, which is
                // when a comma is due.
                text += (text.size() > 1 ? ", " : "") + member.name + " = " + Format(memberType, part, info, depth + 1);
            }
            return text + "}";
        }
    }
    if (depth < kMaxNesting && detail::IsArray(type) && HoldsStruct(type)) {
        // Takes off one dimension, so a two-dimensional array comes back here for its rows and
        // uses up one nesting level for each dimension.
        const CType element = detail::Inner(type, info);
        const std::size_t size = detail::SizeOf(element, info);
        const unsigned count = type.declarators.front().count;
        // Surplus bytes are accepted and ignored. Four elements of 3 bytes need 12 bytes, and
        // element 2 takes bytes 6 to 8.
        if (size != 0 && bytes.size() >= size * count) {
            std::string text = "{";
            for (unsigned i = 0; i < count; ++i) {
                const std::vector<std::uint8_t> part(bytes.begin() + std::ptrdiff_t(i * size),
                                                     bytes.begin() + std::ptrdiff_t((i + 1) * size));
                text += (i ? ", " : "") + Format(element, part, info, depth + 1);
            }
            return text + "}";
        }
    }
    return tool::FormatValue(type, bytes);
}

}  // namespace

std::string FormatValue(const Value& value, const tool::DebugInfo& info) {
    return Format(value.type, value.bytes, info, 0);
}

}  // namespace zelkar::debug
