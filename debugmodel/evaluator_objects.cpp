// Objects: names to where sdcc put them, reading them, and the objects
// inside them (members, elements, what a pointer points at).
#include <limits>

#include "debugmodel/bit_address.h"
#include "debugmodel/c_types.h"
#include "debugmodel/evaluator.h"
#include "debugmodel/target_reads.h"

namespace zelkar::debug::detail {
namespace {

using tool::CType;
using tool::Space;

// Joins the names with single spaces in the order given: r6 and r7 become "r6 r7".
std::string RegisterList(const std::vector<std::string>& registers) {
    std::string text;
    for (const std::string& name : registers) text += (text.empty() ? "" : " ") + name;
    return text;
}

// The width is what tells a bit-field from a plain bit variable, which has the same base type. An
// array or pointer type has declarators and is not one.
bool IsBitField(const CType& type) {
    return type.declarators.empty() && type.base == CType::Base::Bit && type.bitWidth;
}

// A bit-field's value bits moved down to bit 0, and its type saying so.
void NormalizeBits(Value& value, const std::vector<std::uint8_t>& raw) {
    // The extraction needs the old bitStart, so it must come before the reset. With bitStart 3 and
    // bitWidth 2, a raw byte 0x18 gives the value 3. Leaving bitStart at 3 would make a later
    // reader shift the value a second time.
    value.bytes = ExtractBits(raw, value.type.bitStart, value.type.bitWidth);
    value.type.bitStart = 0;
    value.type.size = unsigned(value.bytes.size());
}

}  // namespace

// Keeps the first message: the step that failed deepest knows the cause, and callers that fail in
// turn do not overwrite it. Nothing in these methods clears error_, so it belongs to one
// evaluation. Returning nullopt_t lets "return Fail(...)" serve in a function with any optional
// result.
std::nullopt_t Evaluator::Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::nullopt;
}

// Turns a variable into an operand. One in addressable memory gets only its location and is left
// unread, so &x or a.b[3] costs no needless reads. Registers and bits are read at once, because
// Load handles nothing but memory locations.
std::optional<Operand> Evaluator::Name(const Node& node) {
    const tool::Symbol* symbol = context_.info.FindVariable(node.name, context_.function);
    if (!symbol) return Fail("no symbol " + Quote(node.name) + " in the current context");
    Operand operand;
    operand.text = node.name;
    operand.value.type = symbol->type;
    Location& location = operand.value.location;
    const std::string noLocation = Quote(node.name) + " has no location: ";
    // Comes before the switch because a recorded reason overrides whatever space the symbol names.
    if (!symbol->whyNoLocation.empty()) return Fail(noLocation + symbol->whyNoLocation);
    switch (symbol->space) {
        case Space::Register: {
            if (symbol->registers.empty()) return Fail(noLocation + "sdcc kept it nowhere");
            // The frame's registers are no longer in the register file, so the value is put
            // together from the IDATA copies in savedRegisters, one byte per register in the
            // symbol's order. A single register without a copy fails the whole variable rather
            // than showing a value that is partly wrong.
            if (!context_.registersLive) {
                std::vector<std::uint8_t> bytes;
                for (const std::string& name : symbol->registers) {
                    // Only R0 to R7 have a slot among the saved copies: "r5" takes index 5. Any
                    // other register name leaves copy empty and ends in the message below, as does
                    // a context without savedRegisters.
                    const bool rn =
                        name.size() == 2 && (name[0] == 'r' || name[0] == 'R') && name[1] >= '0' && name[1] <= '7';
                    const std::optional<std::uint8_t> copy =
                        rn && context_.savedRegisters ? (*context_.savedRegisters)[std::size_t(name[1] - '0')]
                                                      : std::nullopt;
                    std::uint8_t byte = 0;
                    if (!copy) {
                        return Fail(Quote(node.name) + " is in registers " + RegisterList(symbol->registers) +
                                    ", not known here: nothing saved " + name + " around the call");
                    }
                    if (!context_.target.Read(Space::Idata, *copy, &byte, 1)) {
                        return Fail("cannot read " + Quote(node.name) + ": the target did not deliver its registers");
                    }
                    bytes.push_back(byte);
                }
                location.kind = Location::Kind::Registers;
                location.registers = symbol->registers;
                // The bank comes from the function here, since the target's current bank may
                // belong to another frame.
                location.bank = context_.function ? context_.function->registerBank : 0;
                operand.value.bytes = std::move(bytes);
                operand.loaded = true;
                return operand;
            }
            std::string error;
            std::optional<std::vector<std::uint8_t>> bytes =
                ReadRegisters(context_.target, symbol->registers, &location.bank, &error);
            if (!bytes) return Fail(error);
            location.kind = Location::Kind::Registers;
            location.registers = symbol->registers;
            operand.value.bytes = std::move(*bytes);
            operand.loaded = true;
            return operand;
        }
        case Space::Stack:
            return Fail(Quote(node.name) +
                        " is on the stack of a reentrant function: stack variables are not supported yet");
        case Space::Bit: {
            if (!symbol->address) return Fail(noLocation + "the debug information gives it no address");
            // Bit addresses on the 8051 are one byte; without this test the cast below would turn
            // 0x100 into bit 0.
            if (*symbol->address > 0xFF) return Fail(Quote(node.name) + " has a bit address past 0xFF");
            const std::optional<bool> bit = ReadBit(context_.target, std::uint8_t(*symbol->address));
            if (!bit) return Fail("cannot read the bit " + Quote(node.name) + ": the target did not deliver it");
            location.kind = Location::Kind::Bit;
            location.address = *symbol->address;
            // The bit is kept as a whole byte of 0 or 1, so its value starts at bit 0 of that byte
            // whatever the symbol's type said.
            operand.value.bytes = {std::uint8_t(*bit ? 1 : 0)};
            operand.value.type.bitStart = 0;
            operand.loaded = true;
            return operand;
        }
        case Space::Code:
        case Space::Xdata:
        case Space::Pdata:
        case Space::Data:
        case Space::Idata:
        case Space::Sfr:
            if (!symbol->address) return Fail(noLocation + "the debug information gives it no address");
            location.kind = Location::Kind::Memory;
            location.space = symbol->space;
            location.address = *symbol->address;
            // Returned with loaded still false: Load reads the bytes later, or AddressOf uses the
            // location without reading at all.
            return operand;
        case Space::Unknown: break;
    }
    return Fail(Quote(node.name) + " is in a memory space this debugger does not know");
}

// Does nothing on a loaded operand, so callers may repeat it freely. On failure the operand stays
// unloaded and the message is in error_.
bool Evaluator::Load(Operand& operand) {
    if (operand.loaded) return true;
    Value& value = operand.value;
    const Location& location = value.location;
    // Register and bit variables come from Name already loaded, so an unloaded operand must have a
    // memory location to be readable.
    if (location.kind != Location::Kind::Memory) {
        Fail("cannot read " + Quote(operand.text) + ": it has no location");
        return false;
    }
    if (IsFunction(value.type)) {
        Fail(Quote(operand.text) + " is a function: it has no value to read");
        return false;
    }
    // A bit-field is read from its first storage byte through the byte holding its last bit:
    // bitStart 6 and bitWidth 4 give (6 + 4 + 7) / 8 = 2 bytes.
    std::size_t size = IsBitField(value.type) ? (value.type.bitStart + value.type.bitWidth + 7) / 8
                                              : SizeOf(value.type, context_.info);
    if (size == 0) {
        Fail("cannot read " + Quote(operand.text) + ": the size of " + value.type.ToString() + " is not known");
        return false;
    }
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes =
        ReadMemory(context_.target, location.space, location.address, size, &error);
    if (!bytes) {
        Fail(error);
        return false;
    }
    if (IsBitField(value.type)) {
        NormalizeBits(value, *bytes);
    } else {
        value.bytes = std::move(*bytes);
        // Fills in a size the type did not carry; one that is already set is left alone.
        if (value.type.size == 0) value.type.size = unsigned(size);
    }
    operand.loaded = true;
    return true;
}

// Replaces the operand itself, text included, when it becomes a pointer: afterwards messages quote
// the address form. Callers that want the original wording must save it first, as Dereference
// does.
bool Evaluator::Decay(Operand& operand) {
    const Value& value = operand.value;
    const bool inMemory = value.location.kind == Location::Kind::Memory && value.location.bitWidth == 0;
    // AddressOf refuses SFRs, so an array there is loaded as bytes instead, and so is an array
    // that has no memory location.
    if (IsArray(value.type) && inMemory && value.location.space != Space::Sfr) {
        Operand first = operand;
        // Retyping the copy as the element makes AddressOf yield a pointer to the element, not to
        // the array: int a[4] at 0x0100 gives an int pointer holding 0x0100.
        first.value.type = Inner(value.type, context_.info);
        std::optional<Operand> pointer = AddressOf(first);
        if (!pointer) return false;
        operand = std::move(*pointer);
        return true;
    }
    if (IsFunction(value.type)) {
        std::optional<Operand> pointer = AddressOf(operand);
        if (!pointer) return false;
        operand = std::move(*pointer);
        return true;
    }
    return Load(operand);
}

// Unlike Decay this leaves an array an array and reads all of it, since the result is to be shown
// and not calculated with.
std::optional<Value> Evaluator::Result(Operand operand) {
    if (IsFunction(operand.value.type)) {
        if (!Decay(operand)) return std::nullopt;
        return operand.value;
    }
    if (!Load(operand)) return std::nullopt;
    return std::move(operand.value);
}

// Works from the location alone and reads nothing from the target. Objects without a memory
// address are turned away one kind at a time, so the message can say why.
std::optional<Operand> Evaluator::AddressOf(const Operand& object) {
    const Value& value = object.value;
    const Location& location = value.location;
    const std::string cannot = "cannot take the address of " + Quote(object.text) + ": ";
    switch (location.kind) {
        case Location::Kind::None: return Fail(cannot + "it is a computed value");
        case Location::Kind::Registers:
            return Fail(cannot + "it lives in registers " + RegisterList(location.registers));
        case Location::Kind::Bit: return Fail(cannot + "it is a bit");
        case Location::Kind::Memory: break;
    }
    // MemberOf sets this width on the location, where it survives even after the value's bits have
    // been moved down to bit 0.
    if (location.bitWidth) return Fail(cannot + "it is a bit-field");
    if (location.space == Space::Sfr) return Fail(cannot + "it is an SFR, which no pointer reaches");
    Operand pointer;
    pointer.text = "&" + Parenthesized(object.text);
    // The object's space goes into the pointer's type as well as its value, so that a later
    // dereference knows which memory to read.
    pointer.value = PointerValue(PointerTo(value.type, location.space), location.address, location.space);
    pointer.loaded = true;
    return pointer;
}

std::optional<Operand> Evaluator::Dereference(Operand pointer) {
    // Saved before Decay, which may replace the operand's text with that of a pointer.
    const std::string text = pointer.text;
    // Besides loading a pointer, this turns an array into a pointer to its first element, so *a
    // means a[0].
    if (!Decay(pointer)) return std::nullopt;
    const CType& type = pointer.value.type;
    if (!IsPointer(type)) {
        return Fail("cannot dereference " + Quote(text) + ": it is " + type.ToString() + ", not a pointer");
    }
    const CType target = Inner(type, context_.info);
    if (IsFunction(target)) return Fail("cannot dereference " + Quote(text) + ": it points to a function");
    if (target.declarators.empty() && target.base == CType::Base::Void) {
        return Fail("cannot dereference " + Quote(text) + ": it points to void");
    }
    const std::optional<MemoryAddress> where = PointerTarget(pointer.value);
    if (!where || where->space == Space::Unknown) {
        return Fail("cannot dereference " + Quote(text) + ": its type does not say which memory it points into");
    }
    Operand object;
    object.text = "*" + Parenthesized(text);
    object.value.type = target;
    object.value.location.kind = Location::Kind::Memory;
    object.value.location.address = where->address;
    // The space is worked out again from the address and size instead of being copied from the
    // pointer, because on the 8051 the same internal address can mean RAM or an SFR depending on
    // how it is reached.
    object.value.location.space = InternalRamSpace(where->space, where->address, SizeOf(target, context_.info));
    // The object is not read yet, so &*p never touches what p points at.
    return object;
}

// Derives the member from whatever the object has: its location moved by the offset, its slice of
// the bytes if they are loaded, or both. If the object was not read, neither is the member.
std::optional<Operand> Evaluator::MemberOf(const Operand& object, const std::string& name) {
    const CType& type = object.value.type;
    if (!IsStruct(type)) {
        return Fail(Quote(object.text) + " is " + type.ToString() + ", not a struct or union: it has no member " +
                    Quote(name));
    }
    // The name alone may not be enough: two modules can each define a struct of that name, so the
    // type's module goes along.
    const tool::StructLayout* layout = context_.info.FindStruct(type.structName, type.structModule);
    if (!layout) return Fail(type.ToString() + " has no layout in the debug information");
    const tool::StructLayout::Member* member = layout->Find(name);
    if (!member) return Fail(type.ToString() + " has no member " + Quote(name));
    Operand result;
    result.text = Parenthesized(object.text) + "." + name;
    result.value.type = member->type;
    Location& location = result.value.location;
    if (object.value.location.kind == Location::Kind::Memory) {
        location = object.value.location;
        // No 8051 memory reaches past 64 KB: an offset that would is a
        // damaged record, not an address to wrap around to.
        if (std::uint64_t(location.address) + member->offset > 0xFFFF) {
            return Fail("member " + Quote(name) + " of " + Quote(object.text) + " lies at offset " +
                        std::to_string(member->offset) + ", past the end of its memory");
        }
        location.address += member->offset;
        if (IsBitField(member->type)) {
            // Records the field's place in its storage. The width also makes AddressOf refuse the
            // member.
            location.bitStart = member->type.bitStart;
            location.bitWidth = member->type.bitWidth;
        }
    }
    if (!object.loaded) return result;
    // A value already read (a computed struct) gives its member's bytes.
    const std::vector<std::uint8_t>& bytes = object.value.bytes;
    const std::size_t size = IsBitField(member->type) ? (member->type.bitStart + member->type.bitWidth + 7) / 8
                                                      : SizeOf(member->type, context_.info);
    // The offset is tested first because the subtraction is unsigned: with 4 bytes and offset 6 it
    // would wrap to a huge number and let any size pass.
    if (member->offset > bytes.size() || size > bytes.size() - member->offset) {
        return Fail("member " + Quote(name) + " lies outside the bytes of " + Quote(object.text));
    }
    const std::vector<std::uint8_t> part(bytes.begin() + member->offset, bytes.begin() + member->offset + size);
    if (IsBitField(member->type)) {
        NormalizeBits(result.value, part);
    } else {
        result.value.bytes = part;
    }
    result.loaded = true;
    return result;
}

std::optional<Operand> Evaluator::ElementOf(const Operand& array, std::int64_t index) {
    const CType element = Inner(array.value.type, context_.info);
    const std::uint64_t size = SizeOf(element, context_.info);
    Operand result;
    result.text = Parenthesized(array.text) + "[" + std::to_string(index) + "]";
    result.value.type = element;
    // Must come before the divisions by size below.
    if (size == 0) return Fail("cannot index " + Quote(array.text) + ": the size of its elements is not known");
    if (array.loaded) {
        const std::vector<std::uint8_t>& bytes = array.value.bytes;
        // Only whole elements count: 7 loaded bytes of 2-byte elements allow the indexes 0 to 2.
        if (index < 0 || std::uint64_t(index) >= bytes.size() / size) {
            return Fail("index " + std::to_string(index) + " is outside " + Quote(array.text) + " (" +
                        std::to_string(bytes.size() / size) + " elements)");
        }
        // Inside the loaded bytes, so within size_t on any host.
        const auto elementBytes = static_cast<std::size_t>(size);
        const auto from = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * elementBytes);
        result.value.bytes.assign(bytes.begin() + from,
                                  bytes.begin() + from + static_cast<std::ptrdiff_t>(elementBytes));
        result.loaded = true;
    }
    const Location& base = array.value.location;
    if (base.kind == Location::Kind::Memory) {
        // Done in signed arithmetic so that a negative index moves down: from 0x20 with 2-byte
        // elements, index -1 gives 0x1E and index 3 gives 0x26. An array not yet read is held to
        // the limits of memory here, not to its declared length.
        const std::int64_t address = std::int64_t(base.address) + index * std::int64_t(size);
        if (index < -0x10000 || index > 0x10000 || address < 0 || address > 0xFFFF) {
            return Fail("index " + std::to_string(index) + " of " + Quote(array.text) + " is outside " +
                        tool::SpaceName(base.space) + " memory");
        }
        result.value.location = base;
        result.value.location.address = std::uint32_t(address);
        // Settled anew for each element, since a later one can lie in a different part of internal
        // RAM than the array's start.
        result.value.location.space = InternalRamSpace(base.space, std::uint32_t(address), size);
    } else if (!array.loaded) {
        // An array without a memory location is usable only through its loaded bytes; with neither
        // there is nothing to take the element from.
        return Fail("cannot index " + Quote(array.text) + ": it has no location");
    }
    return result;
}

}  // namespace zelkar::debug::detail
