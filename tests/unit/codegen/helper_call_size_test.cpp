// Calls of the run-time helpers in the DOS-extender model (far calls) and
// in the 16-bit models (CALL rel16): the driver's computed sizes agree with
// the encoded bytes, and the call decodes at the helper's reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/symbol.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/codegen/support/runcase.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

namespace {

#ifdef QUILLAN_HAVE_UNICORN
// In a child process: compiles the case under `model` and, per function,
// "name: mnemonic helper kind, ...;" for each reference to a helper, the
// mnemonic being that of the instruction holding the reference; a
// function whose bytes do not decode into instructions ending at its
// computed size gets "bad end" instead. Or the error, or what the
// compilation printed when it ended the process.
std::string helper_report(const std::string &model, DisasmMode mode)
{
    return runcase::in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(runcase::case_path("helper_calls.c"), {model, "-f-"}, &p);
        if (!err.empty())
            return err;
        std::string out;
        for (const cgrun::Function &f : p.functions) {
            out += f.name + ":";
            unsigned at = f.offset, end = f.offset + f.size;
            std::vector<std::pair<unsigned, Decoded>> insns;
            while (at < end) {
                std::vector<uint8_t> bytes(p.code.begin() + at, p.code.begin() + end);
                Decoded d = disasm(bytes, mode, at);
                if (d.length == 0)
                    break;
                insns.push_back({at, d});
                at += d.length;
            }
            if (at != end) {
                out += " bad end;";
                continue;
            }
            for (const cgrun::Program::Ref &r : p.refs) {
                if (r.at < f.offset || r.at >= end || !r.sym || std::string(r.sym->name).back() != '@')
                    continue;
                for (auto &[start, d] : insns)
                    if (r.at > start && r.at < start + d.length)
                        out += " " + d.text.substr(0, d.text.find(' ')) + " " + r.sym->name +
                               (r.kind == cgrun::Program::Ref::self_rel ? " rel" : " abs");
            }
            out += ";";
        }
        return out;
    }, 3);
}
#endif

TEST(HelperCallSize, FarAndSixteenBitHelperCallsEncodeAtTheirComputedSize)
{
    if (!runcase::have_harness || !disasm_unavailable().empty())
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    struct Case {
        const char *model;
        DisasmMode mode;
        const char *report;
    } cases[] = {
        // The DOS extender calls its helpers far: CALL ptr16:32 with the
        // pointer relocated as a whole; its int is a long.
        {"-mx", DisasmMode::m32, "fromint: lcall _LNGDBL@ abs;incf: lcall _FADD@ abs;"},
        // The 16-bit models call them by CALL rel16, in the small model and
        // in the far-code ones alike.
        {"-ms", DisasmMode::m16, "fromint: call _INTDBL@ rel;incf: call _FADD@ rel;"},
        {"-ml", DisasmMode::m16, "fromint: call _INTDBL@ rel;incf: call _FADD@ rel;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(helper_report(c.model, c.mode), c.report) << c.model;
#endif
}

}  // namespace
