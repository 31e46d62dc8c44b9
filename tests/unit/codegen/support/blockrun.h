// Runs the code of hand-built block lists: the blocks are laid out one
// after another, encoded through the recording object writer, their
// references to the code and data segments linked at fixed addresses, and
// the code is run in the unicorn emulator in 32-bit protected mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BasicBlock;
class WriterRecorder;

namespace testsupport {

enum : uint32_t {
    RUN_CODE_BASE = 0x100000,
    RUN_DATA_BASE = 0x200000,
    RUN_STACK_TOP = 0x400000,
    RUN_RETURN = 0x500000,      // return address of the call; the run stops there
};

// Empty when unicorn can be used, else why not.
std::string unicorn_unavailable();

// The linked image of a block list.
struct BlockImage {
    std::vector<uint8_t> code, data;
};

// Lays out and encodes the blocks from `first` on (code offsets from 0,
// jump tables of kind-9 blocks in the data segment from 0) and links the
// references `rec` recorded.
BlockImage link_blocks(BasicBlock *first, WriterRecorder &rec);

// The registers in and out of a run; index by register number 0-7.
struct Regs32 {
    uint32_t r[8] = {};
};

// Calls the image's code at its start with the registers given (ESP is
// set to the stack with the return address on top); returns the registers
// after the return, or sets `error`.
Regs32 run_image(const BlockImage &image, const Regs32 &in, std::string *error);

}  // namespace testsupport
