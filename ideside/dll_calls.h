// Calls the twelve exports of a driver DLL loaded by name, as the IDE does:
// each looked up by its undecorated cdecl name (Windows only).
#pragma once

#include <string>

#include "ideside/driver_calls.h"

namespace zelkar::ide {

class DllCalls final : public DriverCalls {
public:
    // Loads the library; Loaded() tells whether it and all twelve exports
    // were found, Problem() what was missing.
    explicit DllCalls(const char* libraryName);
    // The same by a path in UTF-16 (any characters the file system takes).
    explicit DllCalls(const wchar_t* libraryPath);
    ~DllCalls() override;
    DllCalls(const DllCalls&) = delete;
    DllCalls& operator=(const DllCalls&) = delete;

    bool Loaded() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // Another export of the same library, or null.
    void* Find(const char* name) const;

    std::uint32_t AG_Init(std::uint32_t code, void* argument) override;
    std::uint32_t AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) override;
    std::uint32_t AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) override;
    std::uint32_t AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) override;
    std::uint32_t AG_AllReg(std::uint32_t code, void* record) override;
    std::uint32_t AG_BpInfo(std::uint32_t code, void* request) override;
    void* AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) override;
    std::uint32_t AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) override;
    std::uint32_t AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) override;
    std::uint32_t AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second, std::uint32_t data) override;
    std::uint32_t DllUv3Cap(std::uint32_t code, void* record) override;
    std::uint32_t EnumUv351(void* block, std::uint32_t code) override;

private:
    void ResolveAll();
    template <typename Fn>
    void Resolve(Fn& fn, const char* name);

    void* module_ = nullptr;
    std::string problem_;
    std::uint32_t(__cdecl* init_)(std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* memAtt_)(std::uint32_t, std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* memAcc_)(std::uint32_t, std::uint8_t*, void*, std::uint32_t) = nullptr;
    std::uint32_t(__cdecl* regAcc_)(std::uint32_t, std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* allReg_)(std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* bpInfo_)(std::uint32_t, void*) = nullptr;
    void*(__cdecl* breakFunc_)(std::uint32_t, std::uint32_t, void*, void*) = nullptr;
    std::uint32_t(__cdecl* goStep_)(std::uint32_t, std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* histFunc_)(std::uint32_t, std::int32_t, std::int32_t) = nullptr;
    std::uint32_t(__cdecl* serial_)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = nullptr;
    std::uint32_t(__cdecl* uv3Cap_)(std::uint32_t, void*) = nullptr;
    std::uint32_t(__cdecl* enum_)(void*, std::uint32_t) = nullptr;
};

}  // namespace zelkar::ide
