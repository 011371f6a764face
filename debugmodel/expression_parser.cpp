/*
 * Builds a tree of nodes from an expression's text, by recursive descent with precedence levels
 * for the binary operators. ParseExpression checks the length, has the text cut into tokens and
 * hands them to a Parser, whose calls run from Whole through Binary, Unary and Postfix to Primary,
 * and back into Binary inside brackets. The methods share one position in the token list and one
 * error string; a failure returns null up through the callers, and the first message stays.
 * Parenthesized and Spelling go the other way and give text for expressions and operators.
 */
#include "debugmodel/expression_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "debugmodel/c_types.h"
#include "debugmodel/expression.h"
#include "debugmodel/expression_lexer.h"

namespace zelkar::debug::detail {
namespace {

using tool::CType;

struct BinaryOperator {
    std::string_view spelling;
    Operator op;
    int level;  // higher binds tighter
};

// The levels follow C's precedence, so & binds looser than ==: "a & 1 == 0" is a & (1 == 0). They
// start at 1, the value Whole passes to accept every operator here.
constexpr BinaryOperator kBinary[] = {
    {"*", Operator::Multiply, 10},   {"/", Operator::Divide, 10},       {"%", Operator::Remainder, 10},
    {"+", Operator::Add, 9},         {"-", Operator::Subtract, 9},      {"<<", Operator::ShiftLeft, 8},
    {">>", Operator::ShiftRight, 8}, {"<", Operator::Less, 7},          {">", Operator::Greater, 7},
    {"<=", Operator::LessEqual, 7},  {">=", Operator::GreaterEqual, 7}, {"==", Operator::Equal, 6},
    {"!=", Operator::NotEqual, 6},   {"&", Operator::BitAnd, 5},        {"^", Operator::BitXor, 4},
    {"|", Operator::BitOr, 3},       {"&&", Operator::LogicalAnd, 2},   {"||", Operator::LogicalOr, 1},
};

struct UnaryOperator {
    std::string_view spelling;
    Operator op;
};

constexpr UnaryOperator kUnary[] = {{"-", Operator::Negate},      {"+", Operator::Plus},
                                    {"!", Operator::Not},         {"~", Operator::Complement},
                                    {"*", Operator::Dereference}, {"&", Operator::AddressOf}};

// None of these can be used as a variable's name in an expression. After an opening parenthesis
// one of them makes a cast; another name there is an ordinary operand, so "(count)*x" is a
// product.
constexpr std::string_view kTypeWords[] = {"unsigned", "signed", "char",    "short",   "int",     "long",
                                           "float",    "double", "void",    "struct",  "union",   "const",
                                           "volatile", "__data", "__idata", "__pdata", "__xdata", "__code"};

bool IsTypeWord(const Token& token) {
    if (token.kind != Token::Kind::Name) return false;
    for (const std::string_view word : kTypeWords) {
        if (token.text == word) return true;
    }
    return false;
}

std::optional<tool::Space> SpaceQualifier(const std::string& word) {
    if (word == "__data") return tool::Space::Data;
    if (word == "__idata") return tool::Space::Idata;
    if (word == "__pdata") return tool::Space::Pdata;
    if (word == "__xdata") return tool::Space::Xdata;
    if (word == "__code") return tool::Space::Code;
    return std::nullopt;
}

std::string At(const Token& token) { return " at column " + std::to_string(token.column); }

// 99 lies above each base in use (2, 8, 10 and 16), so the digit >= base test in Number refuses
// such a character.
int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The token list must end with an End token, which Peek and Take rely on: they stop there however
// far the parser tries to go. The source text must outlive the parser, which holds only a view of
// it.
class Parser {
public:
    Parser(std::string_view source, std::vector<Token> tokens, std::string* error)
        : source_(source), tokens_(std::move(tokens)), error_(error) {}

    std::unique_ptr<Node> Whole() {
        // Binary stops at the first token it cannot use, so without the End test "1 2" would pass
        // as 1.
        std::unique_ptr<Node> node = Binary(1);
        if (!node) return nullptr;
        if (Peek().kind != Token::Kind::End) {
            if (IsOperator("=")) return Fail("\"=\"" + At(Peek()) + ": expressions here only read, they do not assign");
            return Fail("unexpected " + Describe(Peek()) + At(Peek()));
        }
        return node;
    }

private:
    const Token& Peek(std::size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
    // Returns the token and steps past it, but stays on the End token. The reference points into
    // tokens_, which does not change during the parse, so it stays valid after further calls.
    const Token& Take() {
        const Token& token = Peek();
        if (at_ + 1 < tokens_.size()) ++at_;
        return token;
    }
    bool IsOperator(std::string_view spelling, std::size_t ahead = 0) const {
        return Peek(ahead).kind == Token::Kind::Operator && Peek(ahead).text == spelling;
    }

    // Returns null so that a node method can fail in one statement; the bool methods call it for
    // the message only. An error found further in is recorded before its callers could add theirs,
    // and is the one kept.
    std::unique_ptr<Node> Fail(std::string message) {
        if (error_->empty()) *error_ = std::move(message);
        return nullptr;
    }

    bool Expect(std::string_view spelling) {
        if (IsOperator(spelling)) {
            Take();
            return true;
        }
        Fail("expected \"" + std::string(spelling) + "\"" + At(Peek()) + ", found " + Describe(Peek()));
        return false;
    }

    // The node's text: from token first to the last one taken.
    void Span(Node& node, std::size_t first) const {
        // Columns count from 1 and end is the column after a token. For "a + 1" the first column
        // is 1 and the last end 6, so the five characters from index 0 are taken, inner spaces and
        // all.
        const std::size_t begin = tokens_[first].column - 1;
        const std::size_t end = at_ > first ? tokens_[at_ - 1].end - 1 : begin;
        node.text = source_.substr(begin, end - begin);
    }

    // Takes the height of node's children; a chain of operators ("1+1+1...",
    // "a[0][0]...") deepens the tree without deepening the parser's
    // recursion, so the limit is checked on the tree itself.
    bool Grown(Node& node, std::size_t column) {
        int below = 0;
        if (node.left) below = node.left->height;
        if (node.right) below = std::max(below, node.right->height);
        node.height = below + 1;
        if (node.height <= kMaxExpressionDepth) return true;
        Fail(TooDeep(column));
        return false;
    }

    static std::string TooDeep(std::size_t column) {
        return "the expression nests too deeply at column " + std::to_string(column);
    }

    static std::unique_ptr<Node> Make(Node::Kind kind, std::size_t column) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->column = column;
        return node;
    }

    // Guards each level of recursion.
    struct Depth {
        // Unary makes one of these on entry, and each nested bracket, prefix operator or cast
        // passes through Unary again; the destructor undoes the count on each return path.
        explicit Depth(int& depth) : depth_(depth) { ++depth_; }
        ~Depth() { --depth_; }
        int& depth_;
    };

    // Takes operators of minLevel or higher. The right side is parsed one level up, which makes
    // equal levels group to the left: in "8 - 3 - 2" the inner call takes only 3, the loop builds
    // 8 - 3 and then subtracts 2. In "1 + 2 * 3" the inner call with level 10 still takes the
    // product.
    std::unique_ptr<Node> Binary(int minLevel) {
        const std::size_t first = at_;
        std::unique_ptr<Node> left = Unary();
        while (left) {
            const BinaryOperator* found = nullptr;
            for (const BinaryOperator& candidate : kBinary) {
                if (IsOperator(candidate.spelling)) found = &candidate;
            }
            if (!found || found->level < minLevel) break;
            const std::size_t column = Take().column;
            std::unique_ptr<Node> right = Binary(found->level + 1);
            if (!right) return nullptr;
            auto node = Make(Node::Kind::Binary, column);
            node->op = found->op;
            node->left = std::move(left);
            node->right = std::move(right);
            Span(*node, first);
            if (!Grown(*node, column)) return nullptr;
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> Unary() {
        const Depth depth(depth_);
        const std::size_t first = at_;
        // Checked on the way down, before any more recursion; Grown cannot do this, as it runs
        // only after the children are complete. A long run of opening parentheses or minus signs
        // stops here.
        if (depth_ > kMaxExpressionDepth) return Fail(TooDeep(Peek().column));
        if (IsOperator("++") || IsOperator("--")) {
            return Fail(Describe(Peek()) + At(Peek()) + ": expressions here only read, they change nothing");
        }
        for (const UnaryOperator& candidate : kUnary) {
            if (!IsOperator(candidate.spelling)) continue;
            const std::size_t column = Take().column;
            std::unique_ptr<Node> operand = Unary();
            if (!operand) return nullptr;
            auto node = Make(Node::Kind::Unary, column);
            node->op = candidate.op;
            node->left = std::move(operand);
            Span(*node, first);
            if (!Grown(*node, column)) return nullptr;
            return node;
        }
        if (IsOperator("(") && IsTypeWord(Peek(1))) {
            const std::size_t column = Take().column;
            auto node = Make(Node::Kind::Cast, column);
            if (!TypeName(&node->type) || !Expect(")")) return nullptr;
            // The operand is a Unary, so a cast binds tighter than any binary operator and looser
            // than a postfix one: "(char)a + b" casts a alone, "(char)p->x" casts the member.
            node->left = Unary();
            if (!node->left) return nullptr;
            Span(*node, first);
            if (!Grown(*node, column)) return nullptr;
            return node;
        }
        return Postfix();
    }

    // Wraps the node found so far in a new one for each postfix operator, from left to right:
    // "a.b[2]" becomes a Member on a, then an Index whose left side is that Member.
    std::unique_ptr<Node> Postfix() {
        const std::size_t first = at_;
        std::unique_ptr<Node> node = Primary();
        while (node) {
            if (IsOperator("[")) {
                auto index = Make(Node::Kind::Index, Take().column);
                index->left = std::move(node);
                index->right = Binary(1);
                if (!index->right || !Expect("]")) return nullptr;
                Span(*index, first);
                if (!Grown(*index, index->column)) return nullptr;
                node = std::move(index);
            } else if (IsOperator(".") || IsOperator("->")) {
                const Token& op = Take();
                auto member = Make(op.text == "." ? Node::Kind::Member : Node::Kind::Arrow, op.column);
                if (Peek().kind != Token::Kind::Name) {
                    return Fail("expected a member name after \"" + op.text + "\"" + At(Peek()) + ", found " +
                                Describe(Peek()));
                }
                member->name = Take().text;
                member->left = std::move(node);
                Span(*member, first);
                if (!Grown(*member, member->column)) return nullptr;
                node = std::move(member);
            } else if (IsOperator("++") || IsOperator("--")) {
                return Fail(Describe(Peek()) + At(Peek()) + ": expressions here only read, they change nothing");
            } else {
                break;
            }
        }
        return node;
    }

    std::unique_ptr<Node> Primary() {
        const std::size_t first = at_;
        const Token& token = Peek();
        switch (token.kind) {
            case Token::Kind::Number: {
                std::unique_ptr<Node> node = Number(Take());
                if (node) Span(*node, first);
                return node;
            }
            case Token::Kind::Character: {
                auto node = Make(Node::Kind::Integer, Take().column);
                node->integer = token.value;  // C gives a character constant the type int
                node->type = IntegerType(2, false);
                Span(*node, first);
                return node;
            }
            case Token::Kind::Name: {
                if (IsTypeWord(token)) return Fail("unexpected type name " + Describe(token) + At(token));
                auto node = Make(Node::Kind::Name, token.column);
                node->name = Take().text;
                Span(*node, first);
                return node;
            }
            case Token::Kind::Operator:
                if (token.text == "(") {
                    Take();
                    std::unique_ptr<Node> inner = Binary(1);
                    if (!inner || !Expect(")")) return nullptr;
                    // The parentheses leave no node of their own, and the text of inner stays
                    // without them: in "(a + b) * c" the left node reads "a + b", while the
                    // product's text starts at the parenthesis.
                    return inner;
                }
                break;
            case Token::Kind::End: break;
        }
        return Fail("expected a value" + At(token) + ", found " + Describe(token));
    }

    // C's rules for an integer constant's type with sdcc's sizes: the first
    // of int, long, long long (and their unsigned kinds for hex, octal or a
    // U suffix) that holds the value.
    std::unique_ptr<Node> Number(const Token& token) {
        const std::string& text = token.text;
        const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        // The hex test comes first because E is a hex digit: 0x1E is an integer, 1E3 a real
        // number.
        if (!hex && text.find_first_of(".eE") != std::string::npos) return Real(token);
        // Counts back over the suffix letters, none of which is a digit in any base: "10UL" leaves
        // end at 2, one u and one long.
        std::size_t end = text.size();
        while (end > 0 &&
               (text[end - 1] == 'u' || text[end - 1] == 'U' || text[end - 1] == 'l' || text[end - 1] == 'L')) {
            --end;
        }
        int us = 0, longs = 0;
        for (const char c : text.substr(end)) (c == 'u' || c == 'U' ? us : longs) += 1;
        const bool isUnsigned = us == 1;
        const bool binary = text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B');
        // A leading zero makes the number octal, so 010 is 8; a lone 0 stays decimal.
        const unsigned base = hex ? 16 : binary ? 2 : text.size() > 1 && text[0] == '0' ? 8 : 10;
        const std::size_t prefix = hex || binary ? 2 : 0;
        const std::string digits = end > prefix ? text.substr(prefix, end - prefix) : "";
        if (digits.empty() || us > 1 || longs > 2) return Fail("bad number " + QuotedExcerpt(text) + At(token));
        std::uint64_t value = 0;
        for (const char c : digits) {
            const unsigned digit = unsigned(Digit(c));
            if (digit >= base) return Fail("bad number " + QuotedExcerpt(text) + At(token));
            // Asks before multiplying whether value * base + digit still fits in 64 bits;
            // afterwards a wrapped result could not be told from a good one.
            if (value > (UINT64_MAX - digit) / base)
                return Fail("number " + QuotedExcerpt(text) + " too large" + At(token));
            value = value * base + digit;
        }
        struct Candidate {
            unsigned size;
            bool isUnsigned;
        };
        const Candidate candidates[] = {{2, false}, {2, true}, {4, false}, {4, true}, {8, false}, {8, true}};
        const unsigned minSize = longs == 0 ? 2 : longs == 1 ? 4 : 8;
        for (const Candidate& c : candidates) {
            if (c.size < minSize || (isUnsigned && !c.isUnsigned)) continue;
            if (c.isUnsigned && !isUnsigned && base == 10) continue;  // decimal stays signed
            // A signed type has one bit less for the value. 40000 needs 16 bits: as a decimal it
            // skips the 2-byte unsigned type and becomes a signed 4-byte one, while 0x9C40, the
            // same value, stays at 2 bytes unsigned.
            const unsigned bits = c.size * 8 - (c.isUnsigned ? 0 : 1);
            if (bits < 64 && value >> bits) continue;
            auto node = Make(Node::Kind::Integer, token.column);
            node->integer = value;
            node->type = IntegerType(c.size, c.isUnsigned);
            return node;
        }
        return Fail("number " + QuotedExcerpt(text) + " too large" + At(token));
    }

    std::unique_ptr<Node> Real(const Token& token) {
        std::string text = token.text;
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.pop_back();
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an older ERANGE would
        // refuse a good number.
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so an end short of the text means
        // something is left over, as in "1.5.2".
        if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
            return Fail("bad number " + QuotedExcerpt(token.text) + At(token));
        }
        auto node = Make(Node::Kind::Real, token.column);
        node->real = value;
        node->type = FloatType();
        return node;
    }

    // Specifiers and qualifiers, then stars, each maybe followed by
    // qualifiers: "unsigned char", "__xdata int *", "struct point *",
    // "char * __data *". A space qualifier says where the next star
    // points; plain char is unsigned, as sdcc has it.
    bool TypeName(CType* type) {
        int longs = 0, ints = 0;
        bool isSigned = false, isUnsigned = false;
        std::string base;                                   // char, short, float, double, void or struct
        // One entry before each star and one after the last. "char * __data *" gives {none, Data,
        // none}: the first star points into Unknown, the second into Data, and the last entry,
        // about the pointer itself, is not used.
        std::vector<std::optional<tool::Space>> spaces(1);  // per star, where it points
        const Token* first = &Peek();
        while (IsTypeWord(Peek())) {
            const Token& word = Take();
            if (word.text == "long") {
                ++longs;
            } else if (word.text == "int") {
                ++ints;
            } else if (word.text == "signed") {
                isSigned = true;
            } else if (word.text == "unsigned") {
                isUnsigned = true;
            } else if (const std::optional<tool::Space> space = SpaceQualifier(word.text)) {
                spaces.back() = space;
            } else if (word.text == "const" || word.text == "volatile") {
                continue;
            } else if (!base.empty()) {
                // long, int and the signs are only noted, so they may come in any order. A word
                // that gets here names a base type, of which there can be one: "char float" is
                // refused.
                Fail("two types in one" + At(word));
                return false;
            } else if (word.text == "struct" || word.text == "union") {
                if (Peek().kind != Token::Kind::Name || IsTypeWord(Peek())) {
                    Fail("expected a tag after \"" + word.text + "\"" + At(Peek()) + ", found " + Describe(Peek()));
                    return false;
                }
                // Base and tag go into *type at once, for a union as for a struct, and the
                // assignments after the loop leave them alone.
                base = "struct";
                type->base = CType::Base::Struct;
                type->structName = Take().text;
            } else {
                base = word.text;
            }
        }
        const bool integerBase = base.empty() || base == "char" || base == "short";
        // Refuses combinations that the loop let through, such as "signed unsigned", "unsigned
        // float", "char int" or a lone "const". What passes includes "short int", and "unsigned"
        // alone, which becomes a 2-byte integer.
        if ((isSigned && isUnsigned) || longs > 2 || ints > 1 || (!integerBase && (isSigned || isUnsigned)) ||
            (longs && (base == "char" || base == "short" || base == "float" || base == "void" || base == "struct")) ||
            (ints && (!integerBase || base == "char")) ||
            (base.empty() && !longs && !ints && !isSigned && !isUnsigned)) {
            Fail("not a type this debugger knows" + At(*first));
            return false;
        }
        if (base == "char") {
            *type = IntegerType(1, !isSigned);
        } else if (base == "float" || base == "double") {
            *type = FloatType();  // sdcc's double is its float
        } else if (base == "void") {
            type->base = CType::Base::Void;
        } else if (base == "short") {
            *type = IntegerType(2, isUnsigned);
            // Set after the assignment above, which replaces the whole type.
            type->base = CType::Base::Short;
        } else if (base != "struct") {
            *type = IntegerType(longs == 0 ? 2 : longs == 1 ? 4 : 8, isUnsigned);
        }
        while (IsOperator("*")) {
            Take();
            spaces.emplace_back();
            while (IsTypeWord(Peek())) {
                const Token& word = Take();
                if (const std::optional<tool::Space> space = SpaceQualifier(word.text)) {
                    spaces.back() = space;
                } else if (word.text != "const" && word.text != "volatile") {
                    Fail("unexpected " + Describe(word) + At(word));
                    return false;
                }
            }
        }
        // The first star is the innermost declarator; each points where the
        // qualifier before it says.
        for (std::size_t star = 0; star + 1 < spaces.size(); ++star) {
            *type = PointerTo(*type, spaces[star].value_or(tool::Space::Unknown));
        }
        // Stops "int[3]" and "int (*)(int)" with a message about the type, before Expect would
        // only ask for a closing parenthesis.
        if (IsTypeWord(Peek()) || IsOperator("(") || IsOperator("[")) {
            Fail("not a type this debugger knows" + At(Peek()));
            return false;
        }
        return true;
    }

    std::string_view source_;
    std::vector<Token> tokens_;
    // Index of the next token to take. It never moves back, so the parser has to choose between
    // alternatives by looking ahead with Peek.
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string* error_;
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "a.b[2]", "p->x" and "(*p).next" take ".f", "[i]" and a "*" in front as
// they are; anything with an operator outside brackets needs parentheses
// first, and so does a cast ("(int)x": a name right after the group).
bool IsPostfix(std::string_view text) {
    // Counts open brackets, so an operator inside them does not matter: "buf[i + 1]" passes and "a
    // + b" does not.
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' || c == '(') {
            ++depth;
        } else if (c == ']' || c == ')') {
            if (--depth < 0) return false;
            if (depth == 0 && c == ')' && i + 1 < text.size() && (IsNameChar(text[i + 1]) || text[i + 1] == '(')) {
                return false;
            }
        } else if (depth == 0 &&
                   !(IsNameChar(c) || c == '.' || (c == '-' && i + 1 < text.size() && text[i + 1] == '>') ||
                     (c == '>' && i > 0 && text[i - 1] == '-'))) {
            return false;
        }
    }
    return depth == 0 && !text.empty();
}

}  // namespace

// Serves text that is about to get a postfix operator or a star: "p->x" comes back unchanged, "a +
// b" as "(a + b)", and empty text as "()".
std::string Parenthesized(std::string_view expression) {
    return IsPostfix(expression) ? std::string(expression) : "(" + std::string(expression) + ")";
}

// Gives * for both Multiply and Dereference, and likewise for the other shared signs, so the text
// alone does not lead back to the Operator.
const char* Spelling(Operator op) {
    switch (op) {
        case Operator::Negate: return "-";
        case Operator::Plus: return "+";
        case Operator::Not: return "!";
        case Operator::Complement: return "~";
        case Operator::Dereference: return "*";
        case Operator::AddressOf: return "&";
        case Operator::Multiply: return "*";
        case Operator::Divide: return "/";
        case Operator::Remainder: return "%";
        case Operator::Add: return "+";
        case Operator::Subtract: return "-";
        case Operator::ShiftLeft: return "<<";
        case Operator::ShiftRight: return ">>";
        case Operator::Less: return "<";
        case Operator::Greater: return ">";
        case Operator::LessEqual: return "<=";
        case Operator::GreaterEqual: return ">=";
        case Operator::Equal: return "==";
        case Operator::NotEqual: return "!=";
        case Operator::BitAnd: return "&";
        case Operator::BitXor: return "^";
        case Operator::BitOr: return "|";
        case Operator::LogicalAnd: return "&&";
        case Operator::LogicalOr: return "||";
    }
    return "?";
}

std::unique_ptr<Node> ParseExpression(std::string_view text, std::string* error) {
    // Fail writes only into an empty string, so an old message left in *error would hide the new
    // one.
    error->clear();
    if (text.size() > kMaxExpressionLength) {
        *error = "the expression is " + std::to_string(text.size()) + " characters long; the longest one read is " +
                 std::to_string(kMaxExpressionLength);
        return nullptr;
    }
    std::optional<std::vector<Token>> tokens = Tokenize(text, error);
    if (!tokens) return nullptr;
    Parser parser(text, std::move(*tokens), error);
    return parser.Whole();
}

}  // namespace zelkar::debug::detail
