// The output layer of completed definitions. No object file is produced:
// what an object writer would receive goes to functions that do nothing.
#pragma once
#include <cstdint>

struct Symbol;
struct ExprNode;

// A segment of the object module that is not written: its number and the
// bytes written to it so far. The object writer owns these records; as
// this tool has none, the output layer keeps them.
struct SegmentRecord {
    int32_t segnum;
    uint32_t offset;
};
enum : int {
    SEG_code = 1,     // code
    SEG_data = 2,     // initialised data, string literals
    SEG_udata = 4,    // uninitialised data
    SEG_COUNT = 5,
};
extern SegmentRecord (&out_segments)[SEG_COUNT];   // indexed by segment number

// The string-literal pool: literals of up to OUT_POOL_BYTES bytes share one
// symbol while their entry lasts.
enum : int { OUT_POOL_ENTRIES = 16, OUT_POOL_BYTES = 32 };

void out_symbol_hook(Symbol *s);
void out_check_static(Symbol *s);
// Hands a queued thunk to the thunk builder with the arguments it takes,
// then marks it as output.
void out_code_label(Symbol *thunk, Symbol *target, int this_base, int this_type, int adjust,
                    int table_entry, int table_offset);
void out_nop(Symbol *func);
void out_data_stub_call(const char *segment);
void out_data_definition(Symbol *s, int size);
void out_convert_tree(ExprNode *e);
int out_align_segment(int segment, int type_size);
Symbol *out_string_literal(uint32_t type_word, const char *bytes, int length);

// Puts the segment records and the constant pool back to their start.
void out_reset();
