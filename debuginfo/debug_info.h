// Symbols, types and line numbers of an sdcc-built 8051 program, read from
// the .cdb file sdcc --debug writes beside the .ihx, or (symbols only) from
// the linker's .map. The host tool's source-level commands (break at a
// line, print a variable, show where the program stopped) ask this.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::tool {

// The memory an object lives in, or that a pointer points into.
enum class Space { Code, Xdata, Pdata, Data, Idata, Sfr, Bit, Register, Stack, Unknown };

// "code", "xdata", "pdata", "data", "idata", "sfr", "bit", "register",
// "stack", "?".
const char* SpaceName(Space space);

// A C type as sdcc's debug records spell it: declarators around a base.
struct CType {
    struct Declarator {
        enum Kind { Array, Function, Pointer } kind;
        unsigned count = 0;                 // elements, for Array
        Space pointsInto = Space::Unknown;  // for a Pointer that is not generic
        bool generic = false;               // 3-byte pointer with a space tag
    };
    std::vector<Declarator> declarators;  // outermost first, as in the cdb chain
    enum class Base { Char, Short, Int, Long, Float, Void, Bit, Struct, Unknown } base = Base::Unknown;
    bool isUnsigned = false;
    std::string structName;
    unsigned size = 0;  // bytes of the whole object, from {n}
    // Struct tags belong to a source file, and two files may give one tag
    // different members: the module whose records this type was read from,
    // where its struct's layout is looked up first.
    std::string structModule;
    // "SB<start>$<width>": a bit-field's first bit in the bytes at its
    // offset and its width in bits (a __bit variable is SB0$1). 0 and 0
    // for every other type, sbits ("SX") included.
    unsigned bitStart = 0;
    unsigned bitWidth = 0;

    // C spelling: "unsigned char", "int", "long", "unsigned char [8]",
    // "unsigned char *" (generic), "__xdata unsigned char *",
    // "void (function)", "unsigned int : 5" (a bit-field wider than one
    // bit). sdcc writes plain char like unsigned char.
    std::string ToString() const;
};

// A struct or union as sdcc's T record lays it out. sdcc writes a union
// like a struct whose members all start at offset 0.
struct StructLayout {
    struct Member {
        std::string name;
        unsigned offset = 0;  // bytes from the start of the struct
        CType type;           // a bit-field's bits in type.bitStart and bitWidth
    };
    std::string name;             // the tag; sdcc names untagged ones "__00000000", "__00000001"...
    std::string module;           // the source file whose records define it
    std::vector<Member> members;  // in declaration order

    // The member of this name, or nullptr.
    const Member* Find(std::string_view memberName) const;
    // Bytes of the whole struct: the end of its furthest member (the 8051
    // aligns nothing, so there is no padding after it).
    unsigned Size() const;
};

struct Symbol {
    std::string name;  // C name, e.g. "counter"
    enum class Scope { Global, FileStatic, Local } scope = Scope::Global;
    std::string module;    // "blink"
    std::string function;  // for locals: "main"
    CType type;
    Space space = Space::Unknown;
    std::optional<uint32_t> address;     // absent for register and stack locals, and bits sdcc left unplaced
    std::vector<std::string> registers;  // for Space::Register, e.g. {"r7"} or {"r6","r7"} as written
    int stackOffset = 0;                 // for Space::Stack: offset from the frame pointer, as written
    // Why there is no place to read it from, in words, when the compiler's
    // outputs were looked at and none gave one.
    std::string whyNoLocation;
    // sdcc's own, not the program's: a string literal's bytes ("__str_0").
    // Name lookup and the lists of variables leave it out.
    bool compilerMade = false;
    // A local that is a parameter of its function: sdcc puts parameters in
    // a block before the one of the function's body.
    bool parameter = false;
};

struct Function {
    std::string name;
    std::string module;
    bool fileStatic = false;
    std::optional<uint32_t> start, end;       // end: address of the last instruction (its return)
    bool interrupt = false;                   // an __interrupt handler: entered by the hardware, ends in RETI
    std::optional<unsigned> interruptNumber;  // its vector number; absent for __interrupt without one
    unsigned registerBank = 0;                // __using(n): the bank its registers are in
    bool endRecorded = false;                 // end is sdcc's own record of its return, not a guess
    CType type;                               // the .cdb's: a function returning...; none from a .map
};

// A name the linker gave to code: a function, a library or startup
// routine, or an area sdcc's code lies in ("HOME", "GSINIT").
struct CodeLabel {
    std::string name;  // as the C programmer knows it: "main", "printf", "__sdcc_gsinit_startup", "GSINIT"
    uint32_t address = 0;
    uint32_t last = 0;  // the last address of its area
    bool area = false;  // the area's own name, given way to by a symbol at the same address
};

struct SourceLine {
    std::string file;  // base name, e.g. "blink.c"
    unsigned line = 0;
    uint32_t address = 0;
};

// Where sources are looked for beyond what sdcc recorded: the user's
// folders, then the current folder, then an editor's workspace.
struct SourceFolders {
    std::vector<std::string> added;  // in the order given
    std::string current;             // empty: the process's current folder
    std::string workspace;           // empty: none
};

// A source as looked for. path is the regular file to read (absolute and
// normalised); when none was found, something else by that name (a folder,
// a FIFO) that says why it cannot be read, else empty. lookedIn: the
// folders tried, in order, for saying where it was not.
struct SourceLookup {
    std::string path;
    bool found = false;
    std::vector<std::string> lookedIn;
};

class DebugInfo {
public:
    // Reads PATH.cdb beside the .ihx/.hex (same stem); else PATH.map
    // (symbols only). nullopt with "FILE: line N: what" in *error when a file
    // exists but is broken; an empty DebugInfo (HasSymbols() false) when
    // neither exists.
    static std::optional<DebugInfo> LoadBeside(const std::string& hexPath, std::string* error);
    static std::optional<DebugInfo> ReadCdb(const std::string& cdbPath, std::string* error);
    static std::optional<DebugInfo> ReadCdbText(std::string_view text, std::string* error);
    static std::optional<DebugInfo> ReadMap(const std::string& mapPath, std::string* error);
    static std::optional<DebugInfo> ReadMapText(std::string_view text, std::string* error);

    bool HasSymbols() const;
    bool HasLines() const;
    // "blink.cdb", "blink.map (symbols only)", "cdb text", "map text (symbols only)" or "no
    // debug information".
    std::string Origin() const;

    // A global function before a file-static one of the same name.
    const Function* FindFunction(std::string_view name) const;
    // The function with start <= pc <= end.
    const Function* FunctionAt(uint32_t pc) const;
    // Code the .cdb has no function for (sdcc's library, the startup code):
    // the linker's .map beside the .cdb names it, each symbol running to the
    // next one. No lines, no locals; nullptr where the map names nothing.
    const Function* LibraryFunctionAt(uint32_t pc) const;

    // First code address of FILE:LINE; when no code starts at that line, the
    // next line below in the same file that has code (its number in
    // *actualLine). FILE is matched by base name.
    std::optional<uint32_t> AddressOfLine(std::string_view file, unsigned line, unsigned* actualLine = nullptr) const;
    // The line whose code contains pc: the line record with the greatest
    // address <= pc within the same function; before the function's first
    // line record (a prologue), that first record. Outside every function
    // (sdcc's initialisation of globals before main) the record with the
    // greatest address <= pc when no function or code label begins between
    // it and pc. nullptr elsewhere.
    const SourceLine* LineAt(uint32_t pc) const;
    // Some C line's record has exactly this address.
    bool IsLineStart(uint32_t pc) const;

    // Name lookup for print: the current function's locals and statics
    // first, then its module's file statics, then globals (without a current
    // function: globals, then any module's file statics). Never one the
    // compiler made.
    const Symbol* FindVariable(std::string_view name, const Function* current) const;
    const std::vector<Symbol>& Symbols() const { return symbols_; }
    // The layout of struct or union NAME as the module's records give it,
    // else as any module's do; nullptr when no T record names it. Pass a
    // type's structName and structModule.
    const StructLayout* FindStruct(std::string_view name, std::string_view module) const;
    const std::vector<StructLayout>& Structs() const { return structs_; }
    const std::vector<Function>& Functions() const { return functions_; }
    const std::vector<SourceLine>& Lines() const { return lines_; }
    // The nearest code label at or below pc within its area, as "name" or
    // "name+0x12"; nullopt when none is known (no .map beside the .cdb).
    std::optional<std::string> CodeName(uint32_t pc) const;

    // Why this information cannot be that of the program in the HEX file
    // at hexPath, in words ("blinky.cdb does not belong to nested.ihx:
    // ..."): code it places (functions' entries and returns, lines) that
    // the HEX file does not hold. Empty when it fits, and when the HEX file
    // cannot be read (that is said where it is loaded).
    std::string MismatchWith(const std::string& hexPath) const;

    // Where to read FILE's text for a listing: beside the .cdb, else the path
    // sdcc noted in the program's .asm (sources compiled from another
    // folder), else the path beside the .cdb even though it is missing.
    std::string SourceFilePath(std::string_view file) const;
    // FILE (matched by base name) beside the .cdb, at the path sdcc read it
    // from (its .asm's line comments, relative to where sdcc ran as the
    // .lk's output path says, else to the .cdb's folder), then in each of
    // folders: by that path below it, then by base name.
    SourceLookup FindSource(std::string_view file, const SourceFolders& folders) const;

private:
    // Reads cdb text; errors and Origin() name it displayName.
    static std::optional<DebugInfo> ReadCdbNamed(std::string_view text, const std::string& displayName,
                                                 std::string* error);
    // Reads map text; errors and Origin() name it displayName.
    static std::optional<DebugInfo> ReadMapNamed(std::string_view text, const std::string& displayName,
                                                 std::string* error);
    // MismatchWith's reason alone.
    std::string MismatchReason(const std::string& hexPath) const;
    // Sorts the line table and fills in function ends sdcc did not record.
    void Index();
    // The code labels of map text, sorted by address.
    static std::vector<CodeLabel> ReadCodeLabels(std::string_view mapText);
    // The line record outside every function that covers pc, or nullptr.
    const SourceLine* LineOutsideFunctions(uint32_t pc) const;
    // What the .cdb leaves out and the modules' .rst (else .asm) listings
    // beside it say: locals sdcc wrote no record for, registers it left
    // out, the addresses of relocatable bits.
    void FillFromListings();

    std::vector<Symbol> symbols_;
    std::vector<StructLayout> structs_;
    std::vector<Function> functions_;
    std::vector<Function> library_;      // the .map's code symbols outside functions_
    std::vector<SourceLine> lines_;      // as read; cdb order among equal addresses
    std::vector<size_t> byAddress_;      // indexes into lines_, stable by address
    std::vector<CodeLabel> codeLabels_;  // by address
    // Linker records that named no symbol the .cdb declares, by
    // "SCOPE$name": sdcc's address for a local it wrote no S record for.
    std::map<std::string, uint32_t, std::less<>> unclaimedAddresses_;
    std::string origin_;
    std::string directory_;  // folder of the file read; empty for text
    std::string stem_;       // its name without extension
};

// The type as CType::ToString() spells it, but "type unknown" for one no
// record gave (a "?" alone says too little in a variable's line).
std::string TypeName(const CType& type);

// Formats an object of this type from its bytes (little-endian, as sdcc
// stores them), C-like: char "65 'A'" or "7"; integers in decimal; float
// "%g"; a bit or a one-bit field "0" or "1", a wider bit-field its bits
// (type.bitStart up) as an integer; pointers "0x1234 (xdata)" (generic
// ones by their tag byte); arrays
// "{1, 2, 3}", char arrays holding a printable NUL-terminated text as
// "\"zelkar\""; structs and unknown types as hex bytes "{0x01, 0x02}".
std::string FormatValue(const CType& type, const std::vector<uint8_t>& bytes);

}  // namespace zelkar::tool
