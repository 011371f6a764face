// Names of memory spaces and the C spelling of cdb types.
#include <string>

#include "debuginfo/c_type_layout.h"
#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

std::string BaseSpelling(const CType& type) {
    const std::string sign = type.isUnsigned ? "unsigned " : "";
    switch (type.base) {
        // sdcc writes plain char as SC:U (SC:S with --fsigned-char), so the
        // signedness is all there is to show.
        case CType::Base::Char: return type.isUnsigned ? "unsigned char" : "signed char";
        case CType::Base::Short: return sign + "short";
        case CType::Base::Int: return sign + (detail::BaseSize(type) == 8 ? "long long" : "int");
        case CType::Base::Long: return sign + "long";
        case CType::Base::Float: return "float";
        case CType::Base::Void: return "void";
        case CType::Base::Bit:
            // sdcc does not say which integer type a bit-field was declared with.
            return type.bitWidth > 1 ? sign + "int : " + std::to_string(type.bitWidth) : "__bit";
        case CType::Base::Struct: return "struct " + (type.structName.empty() ? std::string("?") : type.structName);
        case CType::Base::Unknown: break;
    }
    return "?";
}

// The sdcc qualifier naming the space a pointer points into; none for
// generic pointers.
std::string SpaceQualifier(const CType::Declarator& pointer) {
    if (pointer.generic || pointer.pointsInto == Space::Unknown) return "";
    return std::string("__") + SpaceName(pointer.pointsInto);
}

std::string Wrapped(const std::string& declarator) {
    return !declarator.empty() && declarator.front() == '*' ? "(" + declarator + ")" : declarator;
}

}  // namespace

const char* SpaceName(Space space) {
    switch (space) {
        case Space::Code: return "code";
        case Space::Xdata: return "xdata";
        case Space::Pdata: return "pdata";
        case Space::Data: return "data";
        case Space::Idata: return "idata";
        case Space::Sfr: return "sfr";
        case Space::Bit: return "bit";
        case Space::Register: return "register";
        case Space::Stack: return "stack";
        case Space::Unknown: break;
    }
    return "?";
}

// Builds the abstract declarator from the outermost declarator inwards,
// as C reads it: "*" then "(*)[3]" then "(*)[3]()". A pointer's space
// qualifier belongs to what it points at, so it waits for the next item:
// after an inner "*" ("* __data *") or in front of the base
// ("__xdata unsigned char *").
std::string CType::ToString() const {
    std::string declarator;
    std::string pendingQualifier;
    bool isFunction = false;
    for (size_t i = 0; i < declarators.size(); ++i) {
        const Declarator& d = declarators[i];
        switch (d.kind) {
            case Declarator::Pointer:
                if (!pendingQualifier.empty()) declarator.insert(0, " " + pendingQualifier + " ");
                declarator.insert(0, "*");
                pendingQualifier = SpaceQualifier(d);
                break;
            case Declarator::Array: declarator = Wrapped(declarator) + "[" + std::to_string(d.count) + "]"; break;
            case Declarator::Function:
                if (i == 0) {
                    isFunction = true;  // no parameters in the cdb: "(function)" reads better than "()"
                } else {
                    declarator = Wrapped(declarator) + "()";
                    pendingQualifier.clear();  // a code pointer to a function says nothing more
                }
                break;
        }
    }
    std::string text = BaseSpelling(*this);
    if (!pendingQualifier.empty()) text = pendingQualifier + " " + text;
    if (!declarator.empty()) text += " " + declarator;
    if (isFunction) text += " (function)";
    return text;
}

std::string TypeName(const CType& type) {
    if (type.base == CType::Base::Unknown && type.declarators.empty()) return "type unknown";
    return type.ToString();
}

}  // namespace zelkar::tool
