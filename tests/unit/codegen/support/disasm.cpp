/*
 * Gives tests two independent views of x86 code: disasm and disasm_listing decode bytes through
 * capstone, and gas_assemble produces bytes from source lines with GNU as. Capstone is settled at
 * build time; without it disasm returns an empty Decoded and disasm_listing calls any non-empty
 * input undecodable. The assembler tools are probed at run time. Callers should ask the matching
 * _unavailable function first.
 */
#include "tests/unit/codegen/support/disasm.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "tests/unit/support/fixtures.h"

#ifdef QUILLAN_HAVE_CAPSTONE
#include <capstone.h>
#endif

std::string disasm_unavailable()
{
#ifdef QUILLAN_HAVE_CAPSTONE
    return "";
#else
    return "capstone was not found when the tests were configured";
#endif
}

std::string disasm_listing(const std::vector<uint8_t> &bytes, DisasmMode mode)
{
    std::string out;
    for (size_t pos = 0; pos < bytes.size();) {
        // Passing pos as the address makes relative jumps print their target as an offset into
        // bytes.
        Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), mode, pos);
        // A zero length would leave pos where it is and the loop would not end.
        if (!d.count || !d.length)
            return out + "; (undecodable)";
        out += (out.empty() ? "" : "; ") + d.text;
        pos += d.length;
    }
    return out;
}

Decoded disasm(const std::vector<uint8_t> &bytes, DisasmMode mode, uint64_t address)
{
    Decoded d;
#ifdef QUILLAN_HAVE_CAPSTONE
    csh h;
    cs_mode m = mode == DisasmMode::m16 ? CS_MODE_16 : mode == DisasmMode::m32 ? CS_MODE_32 : CS_MODE_64;
    if (cs_open(CS_ARCH_X86, m, &h) != CS_ERR_OK)
        return d;
    cs_insn *insn = nullptr;
    // An instruction limit of 0 asks for the whole buffer, so d.count exceeds 1 when further
    // instructions decode, while length and text describe the first.
    d.count = cs_disasm(h, bytes.data(), bytes.size(), address, 0, &insn);
    if (d.count) {
        d.length = insn[0].size;
        d.text = insn[0].mnemonic;
        if (insn[0].op_str[0])
            d.text += std::string(" ") + insn[0].op_str;
    }
    cs_free(insn, d.count);
    cs_close(&h);
#else
    (void)bytes, (void)mode, (void)address;
#endif
    return d;
}

std::string gas_unavailable()
{
    // -1 means not probed yet; the result is kept so that the shell commands are not run again on
    // later calls.
    static int state = -1;
    if (state < 0)
        state = system("as --version >/dev/null 2>&1 && objcopy --version >/dev/null 2>&1") == 0;
    return state ? "" : "GNU as or objcopy cannot be run";
}

// Every line is followed by padding to 16 bytes, so the bytes of line i
// stand at 16 i; the padding bytes 0xCC that follow an instruction are
// told apart by a second assembly padded with 0xF4.
std::vector<std::vector<uint8_t>> gas_assemble(const std::vector<std::string> &lines, bool bits64,
                                               std::string *error)
{
    std::string dir = testsupport::make_temp_dir("quillan-gas");
    std::vector<std::vector<uint8_t>> blocks[2];
    for (int pass = 0; pass < 2; pass++) {
        std::ostringstream src;
        src << ".intel_syntax noprefix\n.text\n";
        // A line must yield 1 to 16 bytes: one that yields none gets no padding and moves the
        // later lines off their slots.
        for (const std::string &l : lines)
            src << l << "\n.balign 16, " << (pass ? "0xF4" : "0xCC") << "\n";
        testsupport::write_file(dir + "/a.s", src.str());
        std::string cmd = std::string("cd ") + dir + " && as " + (bits64 ? "--64" : "--32") +
                          " -o a.o a.s 2>err.txt && objcopy -O binary -j .text a.o a.bin 2>>err.txt";
        if (system(cmd.c_str()) != 0) {
            std::ifstream e(dir + "/err.txt");
            *error = std::string(std::istreambuf_iterator<char>(e), {});
            testsupport::remove_dir(dir);
            return {};
        }
        std::ifstream in(dir + "/a.bin", std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
        for (size_t i = 0; i < lines.size(); i++) {
            size_t at = 16 * i;
            size_t end = std::min(all.size(), at + 16);
            blocks[pass].emplace_back(all.begin() + (long)std::min(at, all.size()), all.begin() + (long)end);
        }
    }
    testsupport::remove_dir(dir);
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<uint8_t> &a = blocks[0][i], &b = blocks[1][i];
        size_t n = a.size();
        // INT3 is itself 0xCC: its slot reads CC CC CC in the first pass and CC F4 F4 in the
        // second, so trimming stops at n = 1, where both hold CC.
        while (n > 0 && a[n - 1] == 0xCC && b[n - 1] == 0xF4)
            n--;
        out.emplace_back(a.begin(), a.begin() + (long)n);
    }
    return out;
}
