// The Target Settings dialog (template 5000): serial port and baud rate,
// the three spare option bits, and a small probe test bench with its log.
// Every control writes the driver's options at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"

namespace zelkar {

class Driver;

// The baud-rate rows of combo box 1010, in their order.
inline constexpr std::int32_t kBaudRates[] = {300,   600,   1200,  2400,  4800,  9600,  10473, 11520, 12800,
                                              14400, 16457, 19200, 23040, 28800, 38400, 57600, 115200};
inline constexpr int kBaudRateCount = 17;
inline constexpr int kPortCount = 4;  // "Com 1" to "Com 4"

class CSetupT final : public CDialog {
public:
    explicit CSetupT(Driver& driver);
    bool OnInitDialog() override;
    void OnCommand(int id, int notification) override;

    // The log box gets the text and CR LF, scrolled to its newest line.
    void AppendLogLine(const std::string& text);

private:
    void OpenProbe();
    std::int32_t ScanHexId(int id, const char* label, std::int32_t current);
    void RunTest(int (*hook)(Driver&), const char* done, const char* failed, const std::uint8_t* dump, int dumpCount);

    Driver& driver_;
};

}  // namespace zelkar
