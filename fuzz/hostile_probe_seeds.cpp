// Writes seed inputs for hostile_probe_fuzzer: each is a plan followed by
// the answers the simulated probe really gave in that session, tagged as the
// fuzzer reads them.
//
//   hostile_probe_seeds OUTPUT_DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/hostile_probe_session.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

// Forwards to a simulated probe on its bus and records every answer.
class RecordedProbe final : public zelkar::fuzz::ProbeSide {
public:
    RecordedProbe() {
        probe_ = bus_.AddProbe();
        device_ = bus_.Open(zelkar::sim::DefaultProbeIdentity().path.c_str());
    }
    std::uint32_t Write(const std::uint8_t* report) override { return bus_.Write(device_, report, 2000); }
    int Read(std::uint8_t* report) override {
        const int result = bus_.Read(device_, report, 2000);
        if (result > 0) {
            answers.push_back(0x00);
            answers.insert(answers.end(), report + 1, report + 65);
        } else {
            answers.push_back(result == 0 ? zelkar::fuzz::kTagReadTimesOut : zelkar::fuzz::kTagReadFails);
        }
        return result;
    }
    std::vector<std::uint8_t> answers;

private:
    zelkar::sim::SimulatedHidBus bus_;
    std::shared_ptr<zelkar::sim::SimulatedProbe> probe_;
    intptr_t device_ = -1;
};

std::vector<std::uint8_t> Plan(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> plan(zelkar::fuzz::kPlanBytes, 0);
    for (const auto& [at, value] : bytes) plan[static_cast<std::size_t>(at)] = value;
    return plan;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> plans = {
        // Defaults: reads of 0 bytes, no breakpoints, a go stopped by the stop button.
        {"defaults", Plan({})},
        // Reads of several blocks in every space, two breakpoints ahead of
        // the PC, a step of 5, a go that stops at the first breakpoint, a
        // download of two records.
        {"reads_breakpoints_download",
         Plan({{0, 0x07}, {1, 2},   {2, 0x00},  {3, 0x40},  {7, 0x12},  {8, 0x34},  {9, 70},    {10, 0x00}, {11, 0x10},
               {12, 90},  {15, 40}, {16, 0x20}, {18, 30},   {19, 0x90}, {21, 50},   {22, 0x05}, {24, 25},   {26, 0x40},
               {27, 70},  {28, 5},  {34, 0x00}, {35, 0x00}, {36, 200},  {37, 0x02}, {38, 0x00}, {39, 64}})},
        // A go until an address ahead, a conditional breakpoint (single steps),
        // a pass count, a reset.
        {"go_until_conditional", Plan({{1, 3},
                                       {2, 0x00},
                                       {3, 0x30},
                                       {4, 0x30},
                                       {6, 0x0A},
                                       {28, 2},
                                       {29, 1},
                                       {30, 0x00},
                                       {31, 0x80},
                                       {33, 40},
                                       {40, 2}})},
        // Erase and program, a record past the flash, write failures.
        {"outside_flash_write_failures", Plan({{0, 0x03}, {34, 0x80}, {35, 0x10}, {36, 16}, {41, 30}, {42, 5}})},
    };
    for (const auto& [name, planBytes] : plans) {
        const zelkar::fuzz::SessionPlan plan = zelkar::fuzz::ReadPlan(planBytes.data(), planBytes.size());
        RecordedProbe probe;
        zelkar::fuzz::HostileProbeSession session(plan, probe);
        session.Play();
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fwrite(planBytes.data(), 1, planBytes.size(), file);
        std::fwrite(probe.answers.data(), 1, probe.answers.size(), file);
        std::fclose(file);
        std::printf("%s: %zu answers, %s\n", path.c_str(), probe.answers.size() / 65,
                    session.host().AllOutput().c_str());
    }
    return 0;
}
