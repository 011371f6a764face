// The twelve exports as the IDE's side calls them, whatever stands behind
// them: the native library's C exports, a driver DLL's exports, or (in
// tests) a driver object of the test's own.
#pragma once

#include <cstdint>

namespace zelkar::ide {

class DriverCalls {
public:
    virtual ~DriverCalls() = default;
    virtual std::uint32_t AG_Init(std::uint32_t code, void* argument) = 0;
    virtual std::uint32_t AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) = 0;
    virtual std::uint32_t AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) = 0;
    virtual std::uint32_t AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) = 0;
    virtual std::uint32_t AG_AllReg(std::uint32_t code, void* record) = 0;
    virtual std::uint32_t AG_BpInfo(std::uint32_t code, void* request) = 0;
    virtual void* AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) = 0;
    virtual std::uint32_t AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) = 0;
    virtual std::uint32_t AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) = 0;
    virtual std::uint32_t AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second,
                                    std::uint32_t data) = 0;
    virtual std::uint32_t DllUv3Cap(std::uint32_t code, void* record) = 0;
    virtual std::uint32_t EnumUv351(void* block, std::uint32_t code) = 0;

    // The wait between a go's status polls. Only the native library takes
    // it; a driver DLL keeps what the IDE expects.
    virtual void SetPollInterval(unsigned milliseconds) { static_cast<void>(milliseconds); }
};

}  // namespace zelkar::ide
