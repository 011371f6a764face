// Reads sdcc's .cdb: M (module), F (function), S (symbol), T (struct
// layout) and L (linker address) records; unknown letters are skipped.
// Linker records are matched to symbols after the whole file is read, so
// their order does not matter.
#include <filesystem>
#include <map>
#include <unordered_map>

#include "debuginfo/cdb_type.h"
#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"
#include "debuginfo/read_file.h"

namespace zelkar::tool {
namespace {

using detail::ParseDecimal;
using detail::ParseHex;
using detail::ParseSignedDecimal;
using detail::Split;

// "Lblink.helper$calls$1_0$15" as scope "Lblink.helper", name "calls" and
// the level/block rest "1_0$15". Functions' linker records write the rest
// as "0$0" where their S and F records have "0_0$0".
struct ScopedName {
    std::string_view scope;
    std::string_view name;
    std::string_view rest;

    // The rest is left out on purpose, so that S, F and L records of one name meet under the same
    // key even where they write the rest differently. Locals of one name in different blocks of a
    // function therefore share a key, and Resolve tells them apart by their rests.
    std::string Key() const { return std::string(scope) + "$" + std::string(name); }
};

// Only the first two dollars split the text, so the rest keeps its own: "Fblink$tick$0_0$0" gives
// the rest "0_0$0". A text with a single dollar, such as the tag "Fblink$point", gets an empty
// rest. No dollar, an empty scope or an empty name gives nullopt, so callers may read
// scope.front() without a test.
std::optional<ScopedName> SplitScopedName(std::string_view text) {
    const size_t first = text.find('$');
    if (first == std::string_view::npos || first == 0) return std::nullopt;
    const size_t second = text.find('$', first + 1);
    ScopedName split;
    split.scope = text.substr(0, first);
    if (second == std::string_view::npos) {
        split.name = text.substr(first + 1);
    } else {
        split.name = text.substr(first + 1, second - first - 1);
        split.rest = text.substr(second + 1);
    }
    if (split.name.empty()) return std::nullopt;
    return split;
}

// A letter without a case gives Space::Unknown and not an error, so the symbol is still read.
// SymbolRecord asks this only when the record's on-stack field is zero.
Space SpaceOfLetter(char letter) {
    switch (letter) {
        case 'A':  // external stack
        case 'B': return Space::Stack;
        case 'C':
        case 'D': return Space::Code;
        case 'E': return Space::Data;
        case 'F': return Space::Xdata;
        case 'G': return Space::Idata;
        case 'H':                     // __bit variables
        case 'J': return Space::Bit;  // sbit
        case 'I': return Space::Sfr;
        case 'P': return Space::Pdata;
        case 'R': return Space::Register;
        default: return Space::Unknown;
    }
}

// "__str_0", "__str_1"...: sdcc's names for string literals.
bool IsCompilerString(std::string_view name) {
    constexpr std::string_view kPrefix = "__str_";
    // The size test demands something after the prefix, so "__str_" alone is an ordinary name, as
    // is one whose tail is not a decimal number.
    if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return false;
    return detail::ParseDecimal(name.substr(kPrefix.size())).has_value();
}

// What S and F records share: "SCOPE$name$rest(TYPE),SPACE,FIELDS...".
struct Declaration {
    // The views here and in fields and registers point into the line being read. Whatever has to
    // outlive the line is copied into a std::string by the record methods.
    ScopedName name;
    CType type;
    // ReadDeclaration returns only lists whose first item is exactly one character, so
    // fields[0].front() can be read without a test.
    std::vector<std::string_view> fields;  // the space letter first
    std::string_view registers;            // inside "[...]", S records only
};

// Line must be called for each line in file order, then Resolve once, and only then may the public
// containers be moved out: Resolve still looks up symbols and functions by the indices stored in
// the maps. After a false from Line, Error() holds the reason.
class CdbParser {
public:
    explicit CdbParser(std::string displayName) : displayName_(std::move(displayName)) {}

    // Returns false for the first record that cannot be read, with the line number in the message.
    // Blank lines count as read.
    bool Line(std::string_view line, size_t number) {
        number_ = number;
        if (line.find_first_not_of(" \t") == std::string_view::npos) return true;
        if (line.size() < 2 || line[1] != ':') return Fail("not a debug record");
        const std::string_view body = line.substr(2);
        switch (line[0]) {
            case 'M': return Module(body);
            case 'F': return FunctionRecord(body);
            case 'S': return SymbolRecord(body);
            case 'L': return LinkerRecord(body);
            case 'T': return TypeRecord(body);
            default: return true;  // letters of other sdcc versions
        }
    }

    // Gives the linker addresses to the symbols and functions they name,
    // and a function's symbol the module that defines it.
    void Resolve() {
        for (const auto& [key, index] : functionsByKey_) {
            if (const auto found = symbolsByKey_.find(key); found != symbolsByKey_.end()) {
                // A global's S record may first have been met in a module that merely declares it,
                // which leaves that module on the symbol. The F record's module replaces it.
                for (const size_t symbol : found->second) symbols[symbol].module = functions[index].module;
            }
        }
        for (const PendingAddress& pending : addresses_) {
            // An end address belongs to the function alone. Taking the end iterator here skips the
            // symbol branch, so the function's symbol keeps its start address.
            const auto found = pending.isEnd ? symbolsByKey_.end() : symbolsByKey_.find(pending.key);
            if (found != symbolsByKey_.end()) {
                // If the rest of at least one symbol matches, only matching symbols get the
                // address: of locals with the rests "1_0$15" and "2_0$16", a record with "2_0$16"
                // reaches the second alone. If none matches, as with "0$0" against "0_0$0", all
                // symbols under the key get it.
                bool exact = false;
                for (const size_t index : found->second) exact = exact || symbolRests_[index] == pending.rest;
                for (const size_t index : found->second) {
                    if (!exact || symbolRests_[index] == pending.rest) symbols[index].address = pending.address;
                }
            }
            // This lookup runs even when a symbol was found, because a function can have both an S
            // and an F record and each of them needs the start.
            const auto function = functionsByKey_.find(pending.key);
            if (function != functionsByKey_.end()) {
                Function& named = functions[function->second];
                (pending.isEnd ? named.end : named.start) = pending.address;
                // Index later fills in the ends that are missing, so this flag is what tells an
                // end read from the file from a worked-out one.
                if (pending.isEnd) named.endRecorded = true;
            } else if (found == symbolsByKey_.end() && !pending.isEnd) {
                // Only a start address that neither a symbol nor a function took ends up here. For
                // a repeated key emplace keeps the first address.
                unclaimed.emplace(pending.key, pending.address);
            }
        }
        // This has to follow the loop above, since it looks up each function's header by the start
        // address assigned there.
        FindParameters();
    }

    const std::string& Error() const { return error_; }

    // The maps and symbolRests_ refer to symbols and functions by index, so until Resolve is done
    // entries may be appended or overwritten in place, but not removed or reordered.
    std::vector<Symbol> symbols;
    std::vector<StructLayout> structs;
    std::vector<Function> functions;
    std::vector<SourceLine> lines;
    // The transparent comparator allows a lookup by string_view without building a std::string.
    std::map<std::string, uint32_t, std::less<>> unclaimed;

private:
    // The block after the last '$' of "1_0$24".
    static std::optional<uint32_t> BlockOf(std::string_view rest) {
        // "1_0$24" gives 24. Without a dollar, or with something other than a number after it,
        // there is no block, and FindParameters leaves such a local unmarked.
        const size_t dollar = rest.rfind('$');
        return dollar == std::string_view::npos ? std::nullopt : ParseDecimal(rest.substr(dollar + 1));
    }

    // A local whose block comes before the block of its function's first
    // line (the header, at the function's start) is a parameter.
    void FindParameters() {
        // If the header line at the function's start has block 21, a local of block 20 becomes a
        // parameter, while locals of block 21 or 22 do not. Where the function has no start
        // address, or no line record with a block lies at that address, its locals stay unmarked.
        for (size_t index = 0; index < symbols.size(); ++index) {
            Symbol& symbol = symbols[index];
            if (symbol.scope != Symbol::Scope::Local) continue;
            const std::optional<uint32_t> block = BlockOf(symbolRests_[index]);
            for (const Function& function : functions) {
                // Static functions of the same name can exist in several modules, so name and
                // module both have to agree before the blocks are compared.
                if (function.name != symbol.function || function.module != symbol.module || !function.start) continue;
                const auto header = lineBlocks_.find(*function.start);
                if (header != lineBlocks_.end() && block && *block < header->second) symbol.parameter = true;
            }
        }
    }

    struct PendingAddress {
        std::string key;
        std::string rest;
        uint32_t address;
        bool isEnd;  // an X record: the function's last instruction
    };

    // Returning false lets the record methods report and leave in one statement. The line number
    // is the one Line stored last, which also covers errors found deep inside a T record's
    // members.
    bool Fail(const std::string& what) {
        error_ = displayName_ + ": line " + std::to_string(number_) + ": " + what;
        return false;
    }

    bool Module(std::string_view body) {
        if (body.empty()) return Fail("module record without a name");
        // The name stays in force until the next M record. Symbols, functions and struct tags of
        // scope G take their module from it, so M records must be handled in their place among the
        // others.
        module_ = std::string(body);
        return true;
    }

    // Shared by S records, F records and the S records inside a struct's member list. Each nullopt
    // comes after a call to Fail, so callers just return false and must not set a message of their
    // own.
    std::optional<Declaration> ReadDeclaration(std::string_view body) {
        const size_t open = body.find('(');
        // Without a '(' this takes over npos, so the one test below covers both missing
        // parentheses. The first ')' ends the type.
        const size_t close = open == std::string_view::npos ? open : body.find(')', open);
        if (close == std::string_view::npos) {
            Fail("no (type) in the record");
            return std::nullopt;
        }
        Declaration declaration;
        const std::optional<ScopedName> name = SplitScopedName(body.substr(0, open));
        if (!name) {
            Fail("bad name " + detail::Quoted(body.substr(0, open)));
            return std::nullopt;
        }
        declaration.name = *name;
        std::string what;
        const std::optional<CType> type = detail::ParseCdbType(body.substr(open + 1, close - open - 1), &what);
        if (!type) {
            Fail(what);
            return std::nullopt;
        }
        declaration.type = *type;
        std::string_view after = body.substr(close + 1);
        // The register list is cut off before the fields are split, because it has commas of its
        // own. From ",R,0,0,[r6,r7]" the registers are "r6,r7" and ",R,0,0," remains; dropping the
        // outer commas then leaves the three fields "R", "0" and "0".
        const size_t bracket = after.find('[');
        if (bracket != std::string_view::npos) {
            const size_t end = after.find(']', bracket);
            if (end == std::string_view::npos) {
                Fail("register list without ]");
                return std::nullopt;
            }
            declaration.registers = after.substr(bracket + 1, end - bracket - 1);
            after = after.substr(0, bracket);
        }
        if (after.empty() || after.front() != ',') {
            Fail("no fields after the type");
            return std::nullopt;
        }
        after.remove_prefix(1);
        if (!after.empty() && after.back() == ',') after.remove_suffix(1);  // the one before "[...]"
        declaration.fields = Split(after, ',');
        // SymbolRecord reads the first character of this field as the space letter, so an empty or
        // longer field is refused here.
        if (declaration.fields.front().size() != 1) {
            Fail("bad address space " + detail::Quoted(declaration.fields.front()));
            return std::nullopt;
        }
        return declaration;
    }

    // Fields after the space letter must be numbers; at least `count` of them.
    bool CheckNumbers(const Declaration& declaration, size_t count) {
        // Callers dereference the parsed value of each field they asked for, so they must not go
        // on after a false. With a count of 2, "E,0,0" passes and "E,0" fails. Further fields are
        // allowed but have to be numbers too.
        if (declaration.fields.size() < count + 1) {
            return Fail("expected " + std::to_string(count + 1) + " fields after the type");
        }
        for (size_t i = 1; i < declaration.fields.size(); ++i) {
            if (!ParseSignedDecimal(declaration.fields[i])) {
                // The number in the message counts from 1 and includes the space letter, so
                // fields[1] is reported as field 2.
                return Fail("field " + std::to_string(i + 1) + " is not a number");
            }
        }
        return true;
    }

    // Fills scope, module and function from "G", "Fblink" or "Lblink.main".
    bool ApplyScope(std::string_view scope, Symbol& symbol) {
        // A case that finds its scope malformed breaks out of the switch, to share the error after
        // it with unknown letters.
        switch (scope.front()) {
            case 'G':
                if (scope.size() != 1) break;
                symbol.scope = Symbol::Scope::Global;
                symbol.module = module_;
                return true;
            case 'F':
                if (scope.size() < 2) break;
                symbol.scope = Symbol::Scope::FileStatic;
                symbol.module = std::string(scope.substr(1));
                return true;
            case 'L': {
                // The last dot separates the two names, so a module name may contain dots itself.
                // For "Lblink.main" the dot is at 6, which gives the module "blink" and the
                // function "main". A dot below 2 would mean an empty module, and one at the very
                // end an empty function.
                const size_t dot = scope.rfind('.');
                if (dot == std::string_view::npos || dot < 2 || dot + 1 == scope.size()) break;
                symbol.scope = Symbol::Scope::Local;
                symbol.module = std::string(scope.substr(1, dot - 1));
                symbol.function = std::string(scope.substr(dot + 1));
                return true;
            }
        }
        return Fail("bad scope " + detail::Quoted(scope));
    }

    // Reads one variable, parameter or function symbol. The address is still missing afterwards;
    // Resolve adds it through the key stored here.
    bool SymbolRecord(std::string_view body) {
        const std::optional<Declaration> declaration = ReadDeclaration(body);
        if (!declaration || !CheckNumbers(*declaration, 2)) return false;
        Symbol symbol;
        // A string literal's bytes are the compiler's, not a variable of the
        // program (and sdcc 4.2 writes a wrong address for some of them).
        symbol.compilerMade = IsCompilerString(declaration->name.name);
        if (!ApplyScope(declaration->name.scope, symbol)) return false;
        symbol.name = std::string(declaration->name.name);
        symbol.type = declaration->type;
        // Two files can define different structs under one tag, so the module goes with the type
        // to let the right layout be found.
        if (symbol.type.base == CType::Base::Struct) symbol.type.structModule = symbol.module;
        // A nonzero second field puts the symbol on the stack whatever its letter says. "B,1,-3"
        // gives the stack offset -3; "E,0,0" gives Space::Data and leaves the offset unset.
        const bool onStack = *ParseSignedDecimal(declaration->fields[1]) != 0;
        symbol.space = onStack ? Space::Stack : SpaceOfLetter(declaration->fields[0].front());
        if (symbol.space == Space::Stack) symbol.stackOffset = *ParseSignedDecimal(declaration->fields[2]);
        if (!declaration->registers.empty()) {
            for (const std::string_view reg : Split(declaration->registers, ',')) {
                if (!reg.empty()) symbol.registers.emplace_back(reg);
            }
        }
        const std::string key = declaration->name.Key();
        std::vector<size_t>& sameName = symbolsByKey_[key];
        // A global appears again in every module that declares it extern, an
        // array maybe without its size ({0}DA0d): the definition's type wins.
        if (symbol.scope == Symbol::Scope::Global && !sameName.empty()) {
            // The new record overwrites the old one in its slot, so indices already stored stay
            // valid. With {0}DA0d first and {8}DA8d later, the second takes the slot; when the
            // kept type already has a size, the later record is dropped. Locals and file statics
            // are not folded like this and each get an entry.
            Symbol& kept = symbols[sameName.front()];
            if (kept.type.size == 0 && symbol.type.size != 0) kept = std::move(symbol);
            return true;
        }
        // The index has to be taken before the push below. symbolRests_ must grow by one entry
        // together with symbols, or Resolve and FindParameters would compare the wrong rests.
        sameName.push_back(symbols.size());
        symbolRests_.emplace_back(declaration->name.rest);
        symbols.push_back(std::move(symbol));
        return true;
    }

    // "Fblink$point[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:U),Z,0,0)]":
    // each member is "({offset}" and an S record of scope S, then ")".
    bool TypeRecord(std::string_view body) {
        const size_t open = body.find('[');
        // Finding '[' first means the body is not empty when back() is read. With a ']' at the end
        // as well, the length taken for the members below cannot wrap.
        if (open == std::string_view::npos || body.back() != ']') return Fail("type record without [members]");
        const std::optional<ScopedName> name = SplitScopedName(body.substr(0, open));
        // A tag has no level and block after its name, so a rest means that the record is
        // malformed.
        if (!name || !name->rest.empty()) return Fail("bad type name " + detail::Quoted(body.substr(0, open)));
        StructLayout layout;
        layout.name = std::string(name->name);
        if (name->scope.size() >= 2 && name->scope.front() == 'F') {
            layout.module = std::string(name->scope.substr(1));
        } else if (name->scope == "G") {
            layout.module = module_;
        } else {
            return Fail("bad scope " + detail::Quoted(name->scope));
        }
        std::string_view members = body.substr(open + 1, body.size() - open - 2);
        // Each round takes one parenthesised member off the front and hands its inside to Member.
        // "[]" gives a layout without members, while text between or after the members is an
        // error.
        while (!members.empty()) {
            const size_t end = MatchingParenthesis(members);
            if (end == std::string_view::npos) return Fail("bad member list " + detail::Quoted(members));
            if (!Member(members.substr(1, end - 1), layout)) return false;
            members.remove_prefix(end + 1);
        }
        // A tag defined in two blocks of one file: the first layout stands.
        for (const StructLayout& known : structs) {
            // The module is part of the comparison, so equal tags in two files remain two layouts.
            if (known.name == layout.name && known.module == layout.module) return true;
        }
        structs.push_back(std::move(layout));
        return true;
    }

    // Where the parenthesis opening text closes; npos when text does not
    // start with one or it never closes.
    static size_t MatchingParenthesis(std::string_view text) {
        if (text.empty() || text.front() != '(') return std::string_view::npos;
        size_t depth = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            if (text[i] == ')' && --depth == 0) return i;
        }
        return std::string_view::npos;
    }

    // "{0}S:S$x$0_0$0({2}SI:S),Z,0,0"
    bool Member(std::string_view text, StructLayout& layout) {
        const size_t close = text.find('}');
        const std::optional<uint32_t> offset = !text.empty() && text.front() == '{' && close != std::string_view::npos
                                                   ? ParseDecimal(text.substr(1, close - 1))
                                                   : std::nullopt;
        // This return also covers a missing '}', so close is a real position in the lines below.
        if (!offset) return Fail("member without an {offset}: " + detail::Quoted(text));
        const std::string_view record = text.substr(close + 1);
        if (record.substr(0, 2) != "S:") return Fail("member is no S record: " + detail::Quoted(record));
        // The member's fields have to be present for this to succeed, but they are not used: a
        // member's place is given by the offset in front.
        const std::optional<Declaration> declaration = ReadDeclaration(record.substr(2));
        if (!declaration) return false;
        if (declaration->name.scope != "S") return Fail("bad member scope " + detail::Quoted(declaration->name.scope));
        StructLayout::Member member{std::string(declaration->name.name), *offset, declaration->type};
        // A nested struct's tag is looked up in the module of the struct that contains it.
        if (member.type.base == CType::Base::Struct) member.type.structModule = layout.module;
        layout.members.push_back(std::move(member));
        return true;
    }

    bool FunctionRecord(std::string_view body) {
        const std::optional<Declaration> declaration = ReadDeclaration(body);
        if (!declaration || !CheckNumbers(*declaration, 5)) return false;
        // A throwaway symbol, so that ApplyScope can check and split the scope here as it does for
        // S records.
        Symbol scoped;
        if (!ApplyScope(declaration->name.scope, scoped)) return false;
        if (scoped.scope == Symbol::Scope::Local) return Fail("function with a local scope");
        const std::string key = declaration->name.Key();
        // When a function is recorded again under the same key, the first record stands.
        if (functionsByKey_.count(key)) return true;
        functionsByKey_[key] = functions.size();
        Function function;
        function.name = std::string(declaration->name.name);
        function.module = scoped.module;
        function.fileStatic = scoped.scope == Symbol::Scope::FileStatic;
        function.type = declaration->type;
        // After the space: on stack, stack, interrupt, its number (256 when
        // __interrupt has none), register bank.
        const auto field = [&](size_t i) { return *ParseSignedDecimal(declaration->fields[i]); };
        function.interrupt = field(3) != 0;
        // For "C,0,0,1,1,2" this is an interrupt function with number 1 and register bank 2. A
        // number of 256 leaves interruptNumber unset while interrupt stays true, so the two must
        // be tested separately.
        if (function.interrupt && field(4) >= 0 && field(4) < 256) function.interruptNumber = unsigned(field(4));
        // The 8051 has four register banks, 0 to 3; other values leave the field as it was.
        if (field(5) >= 0 && field(5) < 4) function.registerBank = unsigned(field(5));
        functions.push_back(std::move(function));
        return true;
    }

    bool LinkerRecord(std::string_view body) {
        // The address follows the last colon: "G$main$0$0:62" is the name "G$main$0$0" at 0x62.
        // Without a colon there is no address either, so the error below returns before the name
        // is cut.
        const size_t colon = body.rfind(':');
        const std::optional<uint32_t> address =
            colon == std::string_view::npos ? std::nullopt : ParseHex(body.substr(colon + 1));
        if (!address) return Fail("linker record without a hex address");
        const std::string_view name = body.substr(0, colon);
        if (name.empty()) return Fail("linker record without a name");
        switch (name.front()) {
            case 'A': return true;  // assembler lines
            case 'C': return LineRecord(name, *address);
            // The X is a prefix to a complete scoped name and has to go: "XG$main$0$0" becomes
            // "G$main$0$0", which yields the same key as the function's F record. In the cases
            // below the letter is part of the scope and stays.
            case 'X': return Address(name.substr(1), *address, true);
            case 'G':
            case 'F':
            case 'L': return Address(name, *address, false);
            default: return true;
        }
    }

    // "C$blink.c$23$3_0$21"
    bool LineRecord(std::string_view name, uint32_t address) {
        // The example splits into "C", "blink.c", "23", "3_0" and "21", so the line is parts[2]
        // and the block parts[4]. A missing or unreadable block costs only the block; the line
        // itself is kept.
        const std::vector<std::string_view> parts = Split(name, '$');
        const std::optional<uint32_t> line = parts.size() >= 3 ? ParseDecimal(parts[2]) : std::nullopt;
        if (!line || parts[1].empty()) return Fail("bad line record " + detail::Quoted(name));
        // The path is reduced to its base name because AddressOfLine compares base names.
        lines.push_back(SourceLine{std::string(detail::BaseName(parts[1])), *line, address});
        if (parts.size() >= 5) {
            if (const std::optional<uint32_t> block = ParseDecimal(parts[4])) lineBlocks_.emplace(address, *block);
        }
        return true;
    }

    bool Address(std::string_view text, uint32_t address, bool isEnd) {
        const std::optional<ScopedName> name = SplitScopedName(text);
        if (!name) return Fail("bad name " + detail::Quoted(text));
        // The strings are copied, as the views into the line are not kept until Resolve.
        addresses_.push_back(PendingAddress{name->Key(), std::string(name->rest), address, isEnd});
        return true;
    }

    std::string displayName_;
    size_t number_ = 0;
    std::string error_;
    std::string module_;
    std::vector<std::string> symbolRests_;               // parallel to symbols
    std::unordered_map<uint32_t, uint32_t> lineBlocks_;  // a line's address to its block, the first record's
    // Holds indices into symbols, in file order; several under one key are locals of the same name
    // in different blocks, or repeated file statics.
    std::unordered_map<std::string, std::vector<size_t>> symbolsByKey_;
    std::unordered_map<std::string, size_t> functionsByKey_;
    std::vector<PendingAddress> addresses_;
};

// Callers may pass a null error when they do not want the reason.
std::optional<DebugInfo> Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

}  // namespace

// With no path to show, "cdb text" stands in for it in error messages and as the origin.
std::optional<DebugInfo> DebugInfo::ReadCdbText(std::string_view text, std::string* error) {
    return ReadCdbNamed(text, "cdb text", error);
}

std::optional<DebugInfo> DebugInfo::ReadCdb(const std::string& cdbPath, std::string* error) {
    std::string why;
    const std::optional<std::string> text = detail::ReadFileText(cdbPath, &why);
    if (!text) return Fail(error, why);
    // On failure error has already been filled in by this call. On success the functions have
    // their ends too, which the FunctionAt test further down needs.
    std::optional<DebugInfo> info = ReadCdbNamed(*text, cdbPath, error);
    if (info) {
        const std::filesystem::path path(cdbPath);
        info->origin_ = path.filename().string();
        info->directory_ = path.parent_path().string();
        info->stem_ = path.stem().string();
        // The linker's map beside it names the code the .cdb is silent on
        // (startup, library): stops there are named by its labels, and a
        // call stack goes on through its functions.
        std::filesystem::path map(cdbPath);
        map.replace_extension(".map");
        std::error_code ignored;
        // The error_code overload does not throw, so a map that cannot be examined counts as
        // absent. A map that cannot be read or parsed does not spoil the result either: the .cdb's
        // information is returned without it.
        if (std::filesystem::is_regular_file(map, ignored)) {
            if (const std::optional<std::string> mapText = detail::ReadFileText(map.string(), &why)) {
                info->codeLabels_ = ReadCodeLabels(*mapText);
            }
            std::string unread;
            if (const std::optional<DebugInfo> symbols = ReadMap(map.string(), &unread)) {
                for (const Function& function : symbols->functions_) {
                    // A function of the map that starts inside one known from the .cdb is left
                    // out, so the .cdb's own names take precedence.
                    if (function.start && !info->FunctionAt(*function.start)) info->library_.push_back(function);
                }
            }
        }
        info->FillFromListings();
    }
    return info;
}

std::optional<DebugInfo> DebugInfo::ReadCdbNamed(std::string_view text, const std::string& displayName,
                                                 std::string* error) {
    CdbParser parser(displayName);
    if (!detail::ForEachLine(text, [&](std::string_view line, size_t number) { return parser.Line(line, number); })) {
        return Fail(error, parser.Error());
    }
    // Addresses and parameters have to be settled while the parser still owns the containers that
    // are moved out below.
    parser.Resolve();
    DebugInfo info;
    info.symbols_ = std::move(parser.symbols);
    info.structs_ = std::move(parser.structs);
    info.functions_ = std::move(parser.functions);
    info.lines_ = std::move(parser.lines);
    info.unclaimedAddresses_ = std::move(parser.unclaimed);
    info.origin_ = displayName;
    // Index sorts the lines and completes the function ends, so it must come after both have been
    // moved in.
    info.Index();
    return info;
}

}  // namespace zelkar::tool
