// A recording object writer: the object-writer entries that the encoder,
// the NOP filler and the fixup flush call keep, per segment, the bytes
// written at their offsets, and every reference with its kind.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Symbol;

struct RecordedRef {
    enum Kind { symbol, segment, code_address, line } kind;
    int seg;
    unsigned offset;
    uint64_t value;    // symbol: the value; segment: the first target; code address: the value
    uint64_t value2;   // segment: the second target; line: the line number
    const void *ptr;   // symbol: the Symbol; line: the file
    unsigned flags;
    bool operator==(const RecordedRef &o) const
    {
        return kind == o.kind && seg == o.seg && offset == o.offset && value == o.value && value2 == o.value2 &&
               ptr == o.ptr && flags == o.flags;
    }
};

class WriterRecorder {
public:
    std::map<int, std::vector<uint8_t>> bytes;   // per segment, by offset; gaps are zero
    std::vector<RecordedRef> refs;
    std::vector<unsigned> appended;              // lengths of the segment appends, in order
    std::vector<unsigned> byte_writes;           // counts of the byte writes, in order
    int reference_result = 0;                    // what the symbol-reference entry returns

    // Points the object-writer entries at this recorder.
    void install();
    void clear();
    void store(int seg, unsigned offset, unsigned count, const void *data);
};

// "55 8B EC" for the bytes.
std::string hex_of(const std::vector<uint8_t> &bytes);
