/*
 * Counts and builds the children shown for a struct, array or pointer value. Children clips the
 * requested page against ChildCount, which also settles that a struct reaching the loop has a
 * layout. An evaluator then derives each child from one operand holding the parent, and the child
 * ends up with either a value or an error text.
 */
#include "debugmodel/value_children.h"

#include "debugmodel/c_types.h"
#include "debugmodel/evaluator.h"
#include "debugmodel/expression_parser.h"

namespace zelkar::debug {
namespace {

using tool::CType;

// The error is kept only when there is no value, so a child never carries both.
Evaluation Done(std::optional<Value> value, const std::string& error) {
    Evaluation evaluation;
    evaluation.value = std::move(value);
    if (!evaluation.value) evaluation.error = error;
    return evaluation;
}

// Only a plain void target is refused: for void** the inner type is void*, which still has a
// declarator, so it counts as an object.
bool PointsAtObject(const CType& pointer, const tool::DebugInfo& info) {
    const CType target = detail::Inner(pointer, info);
    return !detail::IsFunction(target) && !(target.declarators.empty() && target.base == CType::Base::Void);
}

}  // namespace

std::size_t ChildCount(const Value& value, const tool::DebugInfo& info) {
    const CType& type = value.type;
    if (detail::IsStruct(type)) {
        // A struct without a layout has no children, so Children returns before it dereferences
        // the FindStruct result.
        const tool::StructLayout* layout = info.FindStruct(type.structName, type.structModule);
        return layout ? layout->members.size() : 0;
    }
    if (detail::IsArray(type)) return type.declarators.front().count;
    if (detail::IsPointer(type)) return PointsAtObject(type, info) ? 1 : 0;
    return 0;
}

std::vector<Child> Children(const Value& value, std::string_view expression, const EvaluationContext& context,
                            std::size_t first, std::size_t count) {
    std::vector<Child> children;
    const std::size_t total = ChildCount(value, context.info);
    if (first >= total) return children;
    // Compares by subtraction because first + count would wrap with the default count. With total
    // 10 and first 4, a count of 3 ends at 7 and the default ends at 10.
    const std::size_t end = total - first < count ? total : first + count;
    const std::string parent = detail::Parenthesized(expression);
    detail::Operand operand;
    operand.value = value;
    operand.loaded = true;
    operand.text = std::string(expression);
    const CType& type = value.type;
    for (std::size_t i = first; i < end; ++i) {
        // A new evaluator for each child keeps one child's error out of the next.
        detail::Evaluator evaluator(context);
        Child child;
        std::optional<detail::Operand> part;
        if (detail::IsStruct(type)) {
            child.name = context.info.FindStruct(type.structName, type.structModule)->members[i].name;
            child.expression = parent + "." + child.name;
            part = evaluator.MemberOf(operand, child.name);
        } else if (detail::IsArray(type)) {
            child.name = "[" + std::to_string(i) + "]";
            child.expression = parent + child.name;
            part = evaluator.ElementOf(operand, std::int64_t(i));
        } else {
            // Only pointers get here, and their count is 1, so this branch runs at most once.
            child.name = "*" + parent;
            child.expression = child.name;
            part = evaluator.Dereference(operand);
        }
        if (part) part->text = child.expression;
        child.value = Done(part ? evaluator.Result(std::move(*part)) : std::nullopt, evaluator.Error());
        children.push_back(std::move(child));
    }
    return children;
}

}  // namespace zelkar::debug
