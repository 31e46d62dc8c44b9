/*
 * Captures what the code under test sends to the object writer. The hooks are plain functions with
 * no context argument, so they reach the recorder through one file-level pointer that install
 * sets. Bytes land in per-segment vectors through store, and references queue up in refs in call
 * order.
 */
#include "tests/unit/codegen/support/recorder.h"

#include <cstdio>

#include "dwriter/hooks.h"
#include "dwriter/out.h"

namespace {

// Null until install; the recorder installed last receives the calls and must outlive the use of
// the hooks.
WriterRecorder *current = nullptr;

int rec_query_c(int seg, unsigned offset, unsigned count, const void *data)
{
    current->byte_writes.push_back(count);
    current->store(seg, offset, count, data);
    return (int)count;
}

void rec_data_b(SegmentRecord *seg, unsigned count, const void *data)
{
    current->appended.push_back(count);
    current->store(seg->segnum, seg->offset, count, data);
    // Moves the segment's offset on so that the next append follows this one.
    seg->offset += count;
}

int rec_query_d(int seg, unsigned offset, unsigned value, Symbol *s, unsigned flags)
{
    current->refs.push_back({RecordedRef::symbol, seg, offset, value, 0, s, flags});
    return current->reference_result;
}

void rec_codegen_c(int seg, unsigned offset, unsigned t1, unsigned t2, unsigned flags)
{
    current->refs.push_back({RecordedRef::segment, seg, offset, t1, t2, nullptr, flags});
}

void rec_codegen_d(int seg, unsigned offset, unsigned value)
{
    current->refs.push_back({RecordedRef::code_address, seg, offset, value, 0, nullptr, 0});
}

void rec_codegen_a(void *file, unsigned line, unsigned offset)
{
    current->refs.push_back({RecordedRef::line, 1, offset, 0, line, file, 0});
}

}  // namespace

void WriterRecorder::install()
{
    current = this;
    writer_hooks.obj.query_c = rec_query_c;
    writer_hooks.obj.data_b = rec_data_b;
    writer_hooks.obj.query_d = rec_query_d;
    writer_hooks.obj.codegen_c = rec_codegen_c;
    writer_hooks.obj.codegen_d = rec_codegen_d;
    writer_hooks.obj.codegen_a = rec_codegen_a;
}

// Also zeroes reference_result, so a test that needs another return value sets it after clearing.
// The hooks stay in place.
void WriterRecorder::clear()
{
    bytes.clear();
    refs.clear();
    appended.clear();
    byte_writes.clear();
    reference_result = 0;
}

void WriterRecorder::store(int seg, unsigned offset, unsigned count, const void *data)
{
    std::vector<uint8_t> &v = bytes[seg];
    // Grows but does not shrink, so earlier bytes beyond this write survive: 2 bytes at offset 4
    // need a size of at least 6.
    if (v.size() < offset + count)
        v.resize(offset + count);
    for (unsigned i = 0; i < count; i++)
        v[offset + i] = ((const uint8_t *)data)[i];
}

std::string hex_of(const std::vector<uint8_t> &bytes)
{
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        snprintf(buf, sizeof buf, "%02X", b);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}
