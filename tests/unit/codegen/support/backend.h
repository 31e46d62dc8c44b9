// The fixture of the back-end tests: the target of one memory model, the
// recording object writer, fresh encoder and record-pool state, and all of
// it put back afterwards.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/code.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/codegen/support/recorder.h"
#include "tests/unit/codegen/support/target_state.h"
#include "tests/unit/support/fixtures.h"

namespace testsupport {

class BackEndTest : public FrontEndTest {
protected:
    WriterRecorder rec;

    void SetUp() override;
    void TearDown() override;

    // The word size and opcode tables of the 16-, 32- or 64-bit model.
    void target(int word_size);

    // A record with every field zero but these.
    static CodeItem *item(uint32_t opcode, uint32_t flags = 0, uint8_t modrm = 0, uint8_t sib = 0,
                          uint8_t rex = 0);
    static CodeItem *with1(CodeItem *c, unsigned kind, int64_t value);
    static CodeItem *with2(CodeItem *c, unsigned kind, int64_t value);
    // The first or second operand a symbol reference of `kind` at `offset`.
    static CodeItem *sym1(CodeItem *c, unsigned kind, Symbol *s, uint32_t offset = 0);
    static CodeItem *sym2(CodeItem *c, unsigned kind, Symbol *s, uint32_t offset = 0);

    // Encodes the list at code offset `at` and returns the code segment's
    // bytes from `at` on.
    std::vector<uint8_t> encode(CodeItem *list, uint32_t at = 0);

private:
    SavedTarget saved;
    uint32_t saved_regsave = 0;
    RegState saved_regs{};
};

}  // namespace testsupport
