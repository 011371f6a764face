// Hand-assembled 8051 code for the call stack tests: bytes, labels, and
// jumps, calls and table bytes that name a label defined before or after.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zelkar::debug::testing {

class CodeBuilder {
public:
    explicit CodeBuilder(std::uint16_t start) : start_(start) {}

    std::uint16_t Start() const { return start_; }
    std::uint16_t Here() const { return std::uint16_t(start_ + bytes_.size()); }

    CodeBuilder& Bytes(std::initializer_list<std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    CodeBuilder& Label(const std::string& name) {
        labels_[name] = Here();
        return *this;
    }
    // OP rel (SJMP, JZ, ...) or OP operand,rel (JBC, CJNE, DJNZ dir).
    CodeBuilder& Relative(std::uint8_t op, const std::string& label) { return Refer({op}, label, kRelative); }
    CodeBuilder& Relative(std::uint8_t op, std::uint8_t operand, const std::string& label) {
        return Refer({op, operand}, label, kRelative);
    }
    // OP addr16 (LJMP, LCALL, MOV DPTR,#).
    CodeBuilder& Long(std::uint8_t op, const std::string& label) { return Refer({op}, label, kLong); }
    // ACALL/AJMP: the opcode's page bits are filled in from the label.
    CodeBuilder& Page(std::uint8_t op, const std::string& label) { return Refer({op}, label, kPage); }
    // ADD A,#(label - next - 1) before a MOVC A,@A+PC, as sdcc writes it.
    CodeBuilder& AddTableOffset(const std::string& label) { return Refer({0x24}, label, kTableOffset); }
    // A table byte: the label's low or high byte.
    CodeBuilder& LowByte(const std::string& label) { return Refer({}, label, kLow); }
    CodeBuilder& HighByte(const std::string& label) { return Refer({}, label, kHigh); }

    std::uint16_t At(const std::string& label) const { return labels_.at(label); }

    std::vector<std::uint8_t> Finish() const {
        std::vector<std::uint8_t> bytes = bytes_;
        for (const Reference& r : references_) {
            const std::uint16_t to = labels_.at(r.label);
            const std::uint16_t next = std::uint16_t(start_ + r.end);
            switch (r.kind) {
                case kRelative: bytes[r.at] = std::uint8_t(to - next); break;
                case kLong:
                    bytes[r.at] = std::uint8_t(to >> 8);
                    bytes[r.at + 1] = std::uint8_t(to);
                    break;
                case kPage:
                    bytes[r.at - 1] = std::uint8_t(bytes[r.at - 1] | ((to >> 3) & 0xE0));
                    bytes[r.at] = std::uint8_t(to);
                    break;
                case kTableOffset: bytes[r.at] = std::uint8_t(to - next - 1); break;  // the MOVC follows
                case kLow: bytes[r.at] = std::uint8_t(to); break;
                case kHigh: bytes[r.at] = std::uint8_t(to >> 8); break;
            }
        }
        return bytes;
    }

private:
    enum Kind { kRelative, kLong, kPage, kTableOffset, kLow, kHigh };
    struct Reference {
        std::size_t at;   // first byte to fill
        std::size_t end;  // offset of the next instruction
        std::string label;
        Kind kind;
    };

    CodeBuilder& Refer(std::initializer_list<std::uint8_t> head, const std::string& label, Kind kind) {
        bytes_.insert(bytes_.end(), head);
        const std::size_t at = bytes_.size();
        const std::size_t size = kind == kLong ? 2 : 1;
        bytes_.resize(bytes_.size() + size);
        references_.push_back(Reference{at, bytes_.size(), label, kind});
        return *this;
    }

    std::uint16_t start_;
    std::vector<std::uint8_t> bytes_;
    std::map<std::string, std::uint16_t> labels_;
    std::vector<Reference> references_;
};

}  // namespace zelkar::debug::testing
