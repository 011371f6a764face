/*
 * Loads a driver library, looks its exports up once during construction and forwards each driver
 * call through the stored function pointer. Failures are not thrown but gathered as text in
 * problem_, and its being empty is what counts as loaded. A caller must check Loaded() before the
 * first driver call, since the forwarders call their pointers without a null test. The destructor
 * unloads the library, so pointers got from Find must not be used after it.
 */
#include "ideside/dll_calls.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zelkar::ide {

DllCalls::DllCalls(const char* libraryName) {
    module_ = LoadLibraryA(libraryName);
    if (module_ == nullptr) {
        problem_ = std::string("LoadLibrary(") + libraryName + ") failed, error " + std::to_string(GetLastError());
        // The function pointers stay null here, and problem_ holds only the load error, not a list
        // of exports.
        return;
    }
    ResolveAll();
}

DllCalls::DllCalls(const wchar_t* libraryPath) {
    module_ = LoadLibraryW(libraryPath);
    if (module_ == nullptr) {
        problem_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
        return;
    }
    ResolveAll();
}

// Goes on after a missing export, so that problem_ names each one that is absent.
void DllCalls::ResolveAll() {
    Resolve(init_, "AG_Init");
    Resolve(memAtt_, "AG_MemAtt");
    Resolve(memAcc_, "AG_MemAcc");
    Resolve(regAcc_, "AG_RegAcc");
    Resolve(allReg_, "AG_AllReg");
    Resolve(bpInfo_, "AG_BpInfo");
    Resolve(breakFunc_, "AG_BreakFunc");
    Resolve(goStep_, "AG_GoStep");
    Resolve(histFunc_, "AG_HistFunc");
    Resolve(serial_, "AG_Serial");
    Resolve(uv3Cap_, "DllUv3Cap");
    Resolve(enum_, "EnumUv351");
}

DllCalls::~DllCalls() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

void* DllCalls::Find(const char* name) const {
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

// Fn is deduced from the member passed in, so the member's declaration alone decides the signature
// used. GetProcAddress knows only names: a declaration that differs from the DLL's function still
// compiles and resolves.
template <typename Fn>
void DllCalls::Resolve(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(Find(name));
    // With AG_Serial and EnumUv351 missing the text becomes "no export AG_Serial, no export
    // EnumUv351".
    if (fn == nullptr) problem_ += std::string(problem_.empty() ? "" : ", ") + "no export " + name;
}

std::uint32_t DllCalls::AG_Init(std::uint32_t code, void* argument) { return init_(code, argument); }
std::uint32_t DllCalls::AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) {
    return memAtt_(code, attribute, request);
}
std::uint32_t DllCalls::AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) {
    return memAcc_(code, buffer, request, count);
}
std::uint32_t DllCalls::AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) {
    return regAcc_(code, item, value);
}
std::uint32_t DllCalls::AG_AllReg(std::uint32_t code, void* record) { return allReg_(code, record); }
std::uint32_t DllCalls::AG_BpInfo(std::uint32_t code, void* request) { return bpInfo_(code, request); }
void* DllCalls::AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) {
    return breakFunc_(code, unused, request, record);
}
std::uint32_t DllCalls::AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) {
    return goStep_(code, count, request);
}
std::uint32_t DllCalls::AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) {
    return histFunc_(type, index, direction);
}
std::uint32_t DllCalls::AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second, std::uint32_t data) {
    return serial_(code, first, second, data);
}
std::uint32_t DllCalls::DllUv3Cap(std::uint32_t code, void* record) { return uv3Cap_(code, record); }
std::uint32_t DllCalls::EnumUv351(void* block, std::uint32_t code) { return enum_(block, code); }

}  // namespace zelkar::ide
