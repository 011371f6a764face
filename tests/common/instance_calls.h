// The twelve exports called on a driver object of the test's own, as the
// exports would call it: the IDE's side over a driver in the same process.
#pragma once

#include "ideside/driver_calls.h"

namespace zelkar {
class Driver;
}

namespace zelkar::host {

class InstanceCalls final : public ide::DriverCalls {
public:
    explicit InstanceCalls(Driver& driver) : driver_(driver) {}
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
    void SetPollInterval(unsigned milliseconds) override;

private:
    Driver& driver_;
};

}  // namespace zelkar::host
