// The export sequence fuzzer (export_sequence_session.h): the fuzzer's data
// chooses every call and every argument.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/export_sequence_session.h"

namespace {

class FuzzedInput {
public:
    FuzzedInput(const std::uint8_t* data, std::size_t size) : data_(data, size) {}
    // Bytes left, not calls left, decide whether the session goes on. Once they run out, Range
    // gives min and Text an empty string, so a call begun on the last byte still gets its
    // arguments.
    bool More() { return data_.remaining_bytes() > 0; }
    zelkar::fuzz::Op NextOp() { return data_.ConsumeEnum<zelkar::fuzz::Op>(); }
    // The name serves only inputs that script or note their choices; here the bytes alone decide.
    template <typename T>
    T Range(const char*, T min, T max) {
        return data_.ConsumeIntegralInRange<T>(min, max);
    }
    std::string Text(const char*, std::size_t maxLength) { return data_.ConsumeRandomLengthString(maxLength); }

private:
    FuzzedDataProvider data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedInput input(data, size);
    zelkar::fuzz::ExportSession<FuzzedInput> session(input);
    session.Play();
    return 0;
}
