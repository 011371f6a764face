/*
 * Packs requests and answers into 65-byte reports at fixed offsets, and unpacks requests again.
 * Each builder starts from a zero-filled report, so bytes that no field claims go out as 0.
 */
#include "simprobe/probe_protocol.h"

#include <algorithm>

namespace zelkar::sim {

Request DecodeRequest(const Report& report) {
    Request request;
    request.requestClass = report[2];
    request.command = report[3];
    // Low byte first: 0x34 in byte 5 and 0x12 in byte 6 give 0x1234.
    request.parameter = static_cast<uint16_t>(report[5] | (report[6] << 8));
    request.count = static_cast<uint16_t>(report[7] | (report[8] << 8));
    return request;
}

Report EncodeRequest(const Request& request) {
    Report report{};
    report[2] = request.requestClass;
    report[3] = request.command;
    report[5] = static_cast<uint8_t>(request.parameter);
    report[6] = static_cast<uint8_t>(request.parameter >> 8);
    report[7] = static_cast<uint8_t>(request.count);
    report[8] = static_cast<uint8_t>(request.count >> 8);
    return report;
}

Report EncodeRequest(RequestClass requestClass, ProbeCommand command, uint16_t parameter, uint16_t count) {
    return EncodeRequest(Request{static_cast<uint8_t>(requestClass), static_cast<uint8_t>(command), parameter, count});
}

Report EncodeDataReport(const uint8_t* block, std::size_t length) {
    Report report{};
    // Byte 0 stays the report id, so the block starts at byte 1; a length above 64 is cut to one
    // block.
    std::copy_n(block, std::min(length, kBlockSize), report.begin() + 1);
    return report;
}

Report EncodeValueAnswer(uint16_t value) {
    Report report{};
    // High byte first, the reverse of the request fields: 0x1234 puts 0x12 in byte 1.
    report[1] = static_cast<uint8_t>(value >> 8);
    report[2] = static_cast<uint8_t>(value);
    return report;
}

Report EncodeStatusAnswer(uint8_t status) {
    Report report{};
    report[1] = status;
    return report;
}

}  // namespace zelkar::sim
