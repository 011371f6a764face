/*
 * Turns the text of a C expression into a value by parsing it to a tree and running an evaluator
 * over that tree, and shortens long texts for messages.
 */
#include "debugmodel/expression.h"

#include "debugmodel/evaluator.h"
#include "debugmodel/expression_parser.h"

namespace zelkar::debug {

Evaluation Evaluate(std::string_view text, const EvaluationContext& context) {
    Evaluation result;
    const std::unique_ptr<detail::Node> tree = detail::ParseExpression(text, &result.error);
    if (!tree) return result;
    detail::Evaluator evaluator(context);
    std::optional<detail::Operand> operand = evaluator.Evaluate(*tree);
    if (operand) result.value = evaluator.Result(std::move(*operand));
    // Testing the value covers both a missing operand and a Result that yields nothing; the
    // fallback text keeps the error from being empty.
    if (!result.value) result.error = evaluator.Error().empty() ? "cannot evaluate the expression" : evaluator.Error();
    return result;
}

std::string QuotedExcerpt(std::string_view text, char quote) {
    constexpr std::size_t kShown = 60;
    if (text.size() <= kShown) return quote + std::string(text) + quote;
    return quote + std::string(text.substr(0, kShown)) + "..." + quote;
}

}  // namespace zelkar::debug
