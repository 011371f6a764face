// The walk over an expression's tree: C's operators on the objects and
// numbers the other parts give.
#include "debugmodel/evaluator.h"

#include "debugmodel/c_types.h"

namespace zelkar::debug::detail {
namespace {

using tool::CType;

}  // namespace

// Walks the tree depth first: the operators evaluate their child nodes through this same method
// and then combine the operands. Literals come back loaded, while a variable in memory comes back
// as a location whose bytes Load or Decay fetch later. A nullopt from below is passed straight up,
// with the message already left in error_.
std::optional<Operand> Evaluator::Evaluate(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Integer: {
            Number number;
            number.kind = node.type.isUnsigned ? Number::Kind::Unsigned : Number::Kind::Signed;
            number.size = node.type.size;
            number.bits = node.integer;
            return Computed(ToValue(number), node.text);
        }
        case Node::Kind::Real: {
            Number number;
            number.kind = Number::Kind::Float;
            number.size = 4;
            // Rounding through float gives the literal the precision of its 4 bytes: 0.1 becomes
            // about 0.1000000015 here, although the number is held in a double.
            number.real = double(float(node.real));
            return Computed(ToValue(number), node.text);
        }
        case Node::Kind::Name: return Name(node);
        case Node::Kind::Unary: return Unary(node);
        case Node::Kind::Binary: return Binary(node);
        case Node::Kind::Cast: return Cast(node);
        case Node::Kind::Index: return Index(node);
        case Node::Kind::Member: {
            std::optional<Operand> object = Evaluate(*node.left);
            if (!object) return std::nullopt;
            std::optional<Operand> member = MemberOf(*object, node.name);
            // MemberOf composes a text of its own from the object's; the node's text replaces it
            // so that later messages quote the whole expression.
            if (member) member->text = node.text;
            return member;
        }
        case Node::Kind::Arrow: return Arrow(node);
    }
    return Fail("unknown expression");
}

// Decays the caller's operand in place, so an array ends up here as a pointer and a variable in
// memory is read. When Decay fails its message already stands; the one added here is for values
// that were read but are no number, with the operator's name in what.
std::optional<Number> Evaluator::NumberOf(Operand& operand, const char* what) {
    if (!Decay(operand)) return std::nullopt;
    std::optional<Number> number = ToNumber(operand.value);
    if (!number) {
        Fail(std::string(what) + " needs a number, and " + Quote(operand.text) + " is " +
             operand.value.type.ToString());
    }
    return number;
}

std::optional<bool> Evaluator::TruthOf(Operand& operand) {
    if (!Decay(operand)) return std::nullopt;
    if (IsPointer(operand.value.type)) {
        // A pointer is false only when all of its bytes are zero, so the tag byte of a generic
        // pointer counts as well as its address.
        for (const std::uint8_t byte : operand.value.bytes) {
            if (byte) return true;
        }
        return false;
    }
    const std::optional<Number> number = ToNumber(operand.value);
    if (!number) {
        Fail(Quote(operand.text) + " is " + operand.value.type.ToString() + ", which is neither true nor false");
        return std::nullopt;
    }
    return !number->IsZero();
}

std::optional<Operand> Evaluator::Unary(const Node& node) {
    std::optional<Operand> operand = Evaluate(*node.left);
    if (!operand) return std::nullopt;
    switch (node.op) {
        // Dereference and AddressOf get the operand before anything decays it: & needs the
        // object's location and its undecayed type, and would find neither in a value that had
        // been turned into a pointer.
        case Operator::Dereference: return Dereference(std::move(*operand));
        case Operator::AddressOf: return AddressOf(*operand);
        case Operator::Not: {
            const std::optional<bool> truth = TruthOf(*operand);
            if (!truth) return std::nullopt;
            return Computed(ToValue(Truth(!*truth)), node.text);
        }
        default: break;
    }
    const std::string what = std::string("\"") + Spelling(node.op) + "\"";
    const std::optional<Number> number = NumberOf(*operand, what.c_str());
    if (!number) return std::nullopt;
    std::string error;
    // ApplyUnary reports through error rather than Fail, so the expression's text is added to its
    // message here.
    const std::optional<Number> result = ApplyUnary(node.op, *number, &error);
    if (!result) return Fail(error + " in " + Quote(node.text));
    return Computed(ToValue(*result), node.text);
}

std::optional<Operand> Evaluator::Logical(const Node& node) {
    std::optional<Operand> left = Evaluate(*node.left);
    if (!left) return std::nullopt;
    const std::optional<bool> leftTruth = TruthOf(*left);
    if (!leftTruth) return std::nullopt;
    // C evaluates the right side only when the left does not decide.
    const bool decided = node.op == Operator::LogicalAnd ? !*leftTruth : *leftTruth;
    // A deciding left side is also the result: 0 for && after a false left, 1 for || after a true
    // one. With p zero, p && p->x gives 0 and p->x is never read from the target.
    if (decided) return Computed(ToValue(Truth(*leftTruth)), node.text);
    std::optional<Operand> right = Evaluate(*node.right);
    if (!right) return std::nullopt;
    const std::optional<bool> rightTruth = TruthOf(*right);
    if (!rightTruth) return std::nullopt;
    return Computed(ToValue(Truth(*rightTruth)), node.text);
}

// Both sides are decayed before their types are looked at, so an array operand takes the pointer
// path as C requires. The left side is read before the right is evaluated, so when both would fail
// the message is about the left. && and || must branch off first because they may not evaluate the
// right side at all.
std::optional<Operand> Evaluator::Binary(const Node& node) {
    if (node.op == Operator::LogicalAnd || node.op == Operator::LogicalOr) return Logical(node);
    std::optional<Operand> left = Evaluate(*node.left);
    if (!left || !Decay(*left)) return std::nullopt;
    std::optional<Operand> right = Evaluate(*node.right);
    if (!right || !Decay(*right)) return std::nullopt;
    const bool pointers = IsPointer(left->value.type) || IsPointer(right->value.type);
    // Comparisons have to be picked out first, since whatever operator is left over goes to
    // PointerArithmetic.
    if (pointers && IsComparison(node.op)) {
        return PointerComparison(node.op, *left, *right, node.text);
    }
    if (pointers) return PointerArithmetic(node.op, *left, *right, node.text);
    const std::string what = std::string("\"") + Spelling(node.op) + "\"";
    // Both operands are decayed by now, so the Decay inside NumberOf finds them loaded and reads
    // nothing again.
    const std::optional<Number> a = NumberOf(*left, what.c_str());
    if (!a) return std::nullopt;
    const std::optional<Number> b = NumberOf(*right, what.c_str());
    if (!b) return std::nullopt;
    std::string error;
    const std::optional<Number> result = Apply(node.op, *a, *b, &error);
    if (!result) return Fail(error + " in " + Quote(node.text));
    return Computed(ToValue(*result), node.text);
}

// Refuses impossible target types before the operand is evaluated, so those casts cost no reads.
// What is left splits by target: a pointer is built from the source's address or its raw bits, a
// number goes through Convert.
std::optional<Operand> Evaluator::Cast(const Node& node) {
    CType to = node.type;
    if (to.declarators.empty() && to.base == CType::Base::Struct) {
        return Fail("cannot cast " + Quote(node.left->text) + " to " + to.ToString() +
                    ": only to numbers and pointers");
    }
    if (to.declarators.empty() && to.base == CType::Base::Void) {
        return Fail("cannot cast " + Quote(node.left->text) + " to void: it would have no value to show");
    }
    // A struct named in the cast is the current module's, else any module's.
    if (to.base == CType::Base::Struct) {
        const std::string module = context_.function ? context_.function->module : "";
        const tool::StructLayout* layout = context_.info.FindStruct(to.structName, module);
        if (!layout) return Fail("no struct or union " + Quote(to.structName) + " in the debug information");
        // The module is kept in the type so that a later -> or member access looks up this same
        // layout, even if another module has a struct of that name.
        to.structModule = layout->module;
    }
    std::optional<Operand> operand = Evaluate(*node.left);
    if (!operand || !Decay(*operand)) return std::nullopt;
    const Value& from = operand->value;
    if (IsPointer(to)) {
        Value value;
        value.type = to;
        if (IsPointer(from.type) && !to.declarators.front().generic) {
            // Into a typed pointer only the address goes.
            const std::optional<MemoryAddress> where = PointerTarget(from);
            // PointerTarget separates the address from a generic pointer's tag. A pointer whose
            // space is not known still converts, by its raw bytes taken as the address.
            value = PointerValue(to, where ? where->address : std::uint32_t(LittleEndian(from.bytes)),
                                 to.declarators.front().pointsInto);
        } else if (IsPointer(from.type) && !from.type.declarators.front().generic) {
            // A typed pointer made generic gets its space's tag.
            const std::optional<MemoryAddress> where = PointerTarget(from);
            if (!where) return Fail("cannot cast " + Quote(operand->text) + ": it points into no known space");
            value = PointerValue(to, where->address, where->space);
        } else if (IsPointer(from.type) || IsInteger(from.type)) {
            // Bits as they are: (char *)0x401234 is data 0x34 through the tag 0x40.
            const std::uint64_t bits = IsPointer(from.type) ? LittleEndian(from.bytes) : ToNumber(from)->bits;
            value.type.size = SizeOf(to, context_.info);
            // Lowest byte first, as the target stores pointers: 0x401234 cast to a 3-byte generic
            // pointer becomes 34 12 40, and cast to a 1-byte pointer just 34.
            for (unsigned i = 0; i < value.type.size; ++i) value.bytes.push_back(std::uint8_t(bits >> (8 * i)));
        } else {
            return Fail("cannot cast " + Quote(operand->text) + " (" + from.type.ToString() + ") to a pointer");
        }
        return Computed(std::move(value), node.text);
    }
    std::optional<Number> number;
    if (IsPointer(from.type)) {
        Number bits;
        bits.kind = Number::Kind::Unsigned;
        bits.size = 4;
        // All the pointer's bytes go in, the tag included: a generic pointer with tag 0x40 and
        // address 0x1234 is the number 0x401234 before Convert brings it to the wanted type. Four
        // bytes hold that without loss.
        bits.bits = LittleEndian(from.bytes);
        if (IsFloat(to)) return Fail("cannot cast the pointer " + Quote(operand->text) + " to a float");
        number = bits;
    } else {
        number = ToNumber(from);
        if (!number) {
            return Fail("cannot cast " + Quote(operand->text) + " (" + from.type.ToString() + ") to " + to.ToString());
        }
    }
    std::string error;
    std::optional<Value> value = Convert(*number, to, &error);
    if (!value) return Fail(error);
    return Computed(std::move(*value), node.text);
}

// Neither side is decayed until their roles are settled. An array then stays an object, so that
// ElementOf can go to the one element without reading the rest; a pointer is loaded and handled as
// *(p + i).
std::optional<Operand> Evaluator::Index(const Node& node) {
    std::optional<Operand> base = Evaluate(*node.left);
    if (!base) return std::nullopt;
    std::optional<Operand> index = Evaluate(*node.right);
    if (!index) return std::nullopt;
    // i[a] is a[i] in C.
    if (!IsArray(base->value.type) && !IsPointer(base->value.type) &&
        (IsArray(index->value.type) || IsPointer(index->value.type))) {
        std::swap(base, index);
    }
    if (!IsArray(base->value.type) && !IsPointer(base->value.type)) {
        return Fail("cannot index " + Quote(base->text) + ": it is " + base->value.type.ToString() +
                    ", not an array or a pointer");
    }
    if (!Decay(*index)) return std::nullopt;
    if (!IsInteger(index->value.type)) {
        return Fail("the index " + Quote(index->text) + " is " + index->value.type.ToString() + ", not an integer");
    }
    const Number position = *ToNumber(index->value);
    // A signed index may be negative, as in p[-1]. An unsigned one is cut to 32 bits and stays
    // positive: 0xFFFFFFFF means 4294967295 here, not -1.
    const std::int64_t at =
        position.kind == Number::Kind::Signed ? std::int64_t(position.bits) : std::int64_t(position.bits & 0xFFFFFFFF);
    std::optional<Operand> element;
    if (IsArray(base->value.type)) {
        element = ElementOf(*base, at);
    } else {
        if (!Decay(*base)) return std::nullopt;
        // The composed text, such as "p + i", appears in messages if the move or the dereference
        // fails; on success the node's text replaces it below.
        std::optional<Operand> moved = PointerPlus(*base, at, base->text + " + " + index->text);
        if (!moved) return std::nullopt;
        element = Dereference(std::move(*moved));
    }
    if (element) element->text = node.text;
    return element;
}

std::optional<Operand> Evaluator::Arrow(const Node& node) {
    std::optional<Operand> pointer = Evaluate(*node.left);
    if (!pointer) return std::nullopt;
    // Tested here, ahead of Dereference, so that the message can speak of "->". Arrays pass
    // because Dereference decays them: a->x is a[0].x.
    if (!IsPointer(pointer->value.type) && !IsArray(pointer->value.type)) {
        return Fail(Quote(pointer->text) + " is " + pointer->value.type.ToString() +
                    ", not a pointer: \"->\" needs one to a struct or union");
    }
    // This reads the pointer but not the struct it points to. MemberOf then only adds the member's
    // offset, and the member's own bytes are fetched when they are needed.
    std::optional<Operand> object = Dereference(std::move(*pointer));
    if (!object) return std::nullopt;
    std::optional<Operand> member = MemberOf(*object, node.name);
    if (member) member->text = node.text;
    return member;
}

}  // namespace zelkar::debug::detail
