// The execution harness of the code generator: a C source file read by the
// front end as the tool reads it, every function handed to the code
// generator with a recording object writer, the references between the
// functions and to data resolved, and a function called in an x86 emulator
// in 32-bit protected mode, or in real mode for the 16-bit model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Symbol;

namespace cgrun {

struct Function {
    Symbol *sym;
    std::string name;
    uint32_t offset;   // in the code segment
    uint32_t size;
};

struct Program {
    std::vector<Function> functions;
    std::vector<uint8_t> code, data, udata;
    struct Ref {
        enum Kind { self_rel, absolute, segment, code_offset } kind;
        uint32_t at;       // offset in the code segment
        Symbol *sym;       // absolute and self-relative references
        uint32_t value;    // addend, the offset in the target segment, or a code offset
        int seg;           // segment references: the target segment
        uint32_t flags;    // the writer's fixup flags (segment or offset part)
    };
    std::vector<Ref> refs;
    // Addresses stored in the data segment: of a symbol, or (no symbol)
    // of a code offset.
    struct DataRef {
        uint32_t at;       // offset in the data segment
        Symbol *sym;
        uint32_t value;    // added to the address
    };
    std::vector<DataRef> data_refs;
    // Compiled for the 16-bit model: run in real mode in one segment.
    bool model16 = false;
    // In the 16-bit model: float and double results come back on the x87
    // stack (else in DX:AX and AX:BX:CX:DX).
    bool x87_results16 = false;
};

// Reads `path` with the tool's switches `switches` and generates every
// function. Returns an empty string, or what went wrong.
std::string compile(const std::string &path, const std::vector<std::string> &switches, Program *out);

// The result of a call: EAX and EDX, ST(0) as the x87 leaves it, or why
// there is none.
struct CallResult {
    bool ok = false;
    uint32_t eax = 0, edx = 0;
    uint8_t st0[10] = {}, st1[10] = {};
    std::string error;
};
// Calls `func` with one argument word per parameter, converted to the
// parameter's type; a floating parameter takes the bit pattern of its
// word (a float the low 32 bits), and a long double takes two: the 64-bit
// significand, then the sign and exponent in the low 16 bits of the next.
// A complex parameter takes its real part's, then its imaginary part's.
// The x87 starts empty and must hold the floating result alone at the
// end (a complex one in ST(1) and ST(0)), or nothing.
// In the 16-bit model (tests/cgrun/harness.cpp, the 16-bit run) code,
// data and stack share one 64 KiB segment (CS = DS = SS = ES), the
// arguments are pushed as 16-bit words (a 4-byte one low word first), the
// call is near, and the result is AX, or DX:AX for four bytes, in `eax`
// (DX also in `edx`). A floating parameter is pushed as the words of its
// bits (a long double as those of its two argument words); a floating
// result is ST(0), or a float in DX:AX and a double in AX (the highest
// word), BX, CX and DX (the lowest) where the model returns them so, put
// in `st0` as its extended value. Complex values are refused.
CallResult call(const Program &p, const std::string &func, const std::vector<int64_t> &args);

// The result as one decimal integer by the function's return type, or a
// floating result exactly (tests/cgrun/format.h), converted from ST(0); a
// complex result as its real and its imaginary part, a space between.
std::string format_result(const Program &p, const std::string &func, const CallResult &r);
// The disassembly of every function.
std::string disassemble(const Program &p);

// One floating helper of the 16-bit run called on its own in real mode:
// `regs` gives AX, BX, CX, DX, SI, DI, BP and ES at the call, `pushed` the
// words pushed before it (the first pushed first). After its return,
// `regs` holds the registers, `flags` the flags, `popped` the bytes it
// removed beyond the return address and `x87_depth` the x87 stack's depth.
struct Helper16Run {
    std::string error;   // empty when the helper ran and returned
    uint16_t regs[8] = {};
    uint16_t flags = 0;
    int popped = 0;
    unsigned x87_depth = 0;
};
Helper16Run run_float_helper16(const std::string &name, const uint16_t (&regs)[8],
                               const std::vector<uint16_t> &pushed);
// Empty when the emulator can be used, else why not.
std::string emulator_unavailable();

}  // namespace cgrun
