// The independent oracles for encoded bytes: the capstone disassembler and
// GNU as. Each reports when it is not available, and the tests that need
// it are skipped with that message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Decoded {
    size_t count = 0;        // instructions decoded from the whole buffer
    unsigned length = 0;     // length of the first one
    std::string text;        // "mnemonic operands" of the first one
};

enum class DisasmMode { m16, m32, m64 };

// Empty when capstone can be used, else why not.
std::string disasm_unavailable();
Decoded disasm(const std::vector<uint8_t> &bytes, DisasmMode mode = DisasmMode::m32, uint64_t address = 0);
// The instructions of the bytes as "mnemonic operands" joined by "; ", each
// decoded at its offset in the bytes; "; (undecodable)" ends a listing
// whose rest does not decode.
std::string disasm_listing(const std::vector<uint8_t> &bytes, DisasmMode mode = DisasmMode::m32);

// Empty when GNU as can be run, else why not.
std::string gas_unavailable();
// Assembles each line (Intel syntax without prefixes, --32 or --64) alone;
// returns the bytes of each, or an empty list with the assembler's message
// in `error`.
std::vector<std::vector<uint8_t>> gas_assemble(const std::vector<std::string> &lines, bool bits64,
                                               std::string *error);
