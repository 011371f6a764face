// The IDE side's image records as a driver sees them: the callback it
// hands over at kInitHostCallback, asked with kCallbackNextImageRecord until a
// record of length 0.
#pragma once

#include <cstdint>
#include <vector>

#include <zelkar/ide_records.h>
#include "ideside/driver_calls.h"

namespace zelkar::hexfile::testing {

// A driver that keeps the host's callback and answers everything else with 0.
class CallbackCatcher final : public ide::DriverCalls {
public:
    HostCallback callback = nullptr;

    std::uint32_t AG_Init(std::uint32_t code, void* argument) override {
        if (code == kInitHostCallback) callback = reinterpret_cast<HostCallback>(argument);
        return 0;
    }
    std::uint32_t AG_MemAtt(std::uint32_t, std::uint32_t, void*) override { return 0; }
    std::uint32_t AG_MemAcc(std::uint32_t, std::uint8_t*, void*, std::uint32_t) override { return 0; }
    std::uint32_t AG_RegAcc(std::uint32_t, std::uint32_t, void*) override { return 0; }
    std::uint32_t AG_AllReg(std::uint32_t, void*) override { return 0; }
    std::uint32_t AG_BpInfo(std::uint32_t, void*) override { return 0; }
    void* AG_BreakFunc(std::uint32_t, std::uint32_t, void*, void*) override { return nullptr; }
    std::uint32_t AG_GoStep(std::uint32_t, std::uint32_t, void*) override { return 0; }
    std::uint32_t AG_HistFunc(std::uint32_t, std::int32_t, std::int32_t) override { return 0; }
    std::uint32_t AG_Serial(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    std::uint32_t DllUv3Cap(std::uint32_t, void*) override { return 0; }
    std::uint32_t EnumUv351(void*, std::uint32_t) override { return 0; }
};

struct ImageWalk {
    std::vector<ImageRecord> records;  // before the end
    bool ended = false;                // a record of length 0 came last (not null, not the limit)
};

// The records as a driver walks them; `limit` stops a walk that never ends.
inline ImageWalk WalkImage(HostCallback callback, size_t limit = 100000) {
    ImageWalk walk;
    const ImageRecord* previous = nullptr;
    while (walk.records.size() < limit) {
        const auto* next = reinterpret_cast<const ImageRecord*>(
            callback(kCallbackNextImageRecord, const_cast<ImageRecord*>(previous)));
        if (next == nullptr) break;
        if (next->length == 0) {
            walk.ended = true;
            break;
        }
        walk.records.push_back(*next);
        previous = next;
    }
    return walk;
}

}  // namespace zelkar::hexfile::testing
