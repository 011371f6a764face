// A probe that answers anything: every answer report of a whole debug
// session (hostile_probe_session.h) comes from the fuzzer, and so do time-outs
// and failed reads. The driver must stay in bounds, define every operation,
// end every go and release the probe and its lock at the session end.
#include <cstdint>
#include <cstring>

#include "fuzz/hostile_probe_session.h"

namespace {

class FuzzedProbe final : public zelkar::fuzz::ProbeSide {
public:
    FuzzedProbe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Write(const std::uint8_t*) override { return 0; }

    int Read(std::uint8_t* report) override {
        if (position_ >= size_) return 0;  // nothing more: time-outs
        const std::uint8_t tag = data_[position_++];
        if (tag == zelkar::fuzz::kTagReadFails) return -1;
        if (tag == zelkar::fuzz::kTagReadTimesOut) return 0;
        std::memset(report, 0, 65);
        const std::size_t take = size_ - position_ < 64 ? size_ - position_ : 64;
        std::memcpy(report + 1, data_ + position_, take);
        position_ += take;
        return 1;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zelkar::fuzz::SessionPlan plan = zelkar::fuzz::ReadPlan(data, size);
    const std::size_t planned = size < zelkar::fuzz::kPlanBytes ? size : zelkar::fuzz::kPlanBytes;
    FuzzedProbe probe(data + planned, size - planned);
    zelkar::fuzz::HostileProbeSession session(plan, probe);
    session.Play();
    return 0;
}
