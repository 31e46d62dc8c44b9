// The pattern tables against GNU as: for every instruction and every
// operand form its pattern list accepts, with one representative operand
// per class, the statement is assembled by the inline assembler and the
// encoder and by `as --32` in Intel syntax, and the bytes must agree:
// the VEX forms and the three-byte 0F 38 and 0F 3A maps as well as the
// rest. Forms that one side refuses are listed.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/iasm/iasm_support.h"

namespace {

using testsupport::AsmTest;

// Representative operands of a pattern class; empty when the class has
// none in the 32-bit model (64-bit registers, code addresses, far
// pointers, the classes of the 256-bit forms).
// The registers differ by operand position, so that an
// operand put in the wrong one of the ModRM reg, r/m and VEX.vvvv fields
// changes the bytes.
std::vector<std::string> operands_for(uint32_t c, bool floating, unsigned pos)
{
    const std::string vector_reg = std::to_string(1 + 2 * pos);
    if (floating) {
        switch (c) {
        case 0x22: return {"word ptr [ebx]"};
        case 0x24: return {"dword ptr [ebx+8]"};
        case 0x2020: return {"qword ptr [ebx]"};
        case 0x4020: return {"tbyte ptr [ebx]"};
        case 0x8020: return {"[ebx]"};
        case 0x8e0: return {"st"};
        case 0x10e0:
        case 0x110e0: return {"st(3)"};
        default: return {};
        }
    }
    switch (c) {
    case 0x01: case 0x10001: return {pos ? "bh" : "dl"};
    case 0x02: case 0x10002: return {pos ? "di" : "si"};
    case 0x04: case 0x10004: return {pos ? "edi" : "esi"};
    case 0x800: return {"al"};
    case 0x1000: return {"ax"};
    case 0x2000: return {"eax"};
    case 0x4000: return {"dx"};
    case 0x8000: return {"cl"};
    case 0xc1: return {pos ? "bh" : "dl", "byte ptr [ebx+esi*4+8]"};
    case 0xc2: return {pos ? "di" : "si", "word ptr [ebx+1000]"};
    case 0xc4: return {pos ? "edi" : "esi", "dword ptr [ecx+edx*2]"};
    case 0x21: return {"byte ptr [ebx]"};
    case 0x22: return {"word ptr [ebx]"};
    case 0x24: return {"dword ptr [ebx]"};
    case 0x30: return {"qword ptr [ebx]"};
    case 0x2f: case 0x3f: return {"[ebx]"};
    case 0x41: return {"7"};
    case 0x42: return {"1000"};
    case 0x44: return {"100000"};
    case 0x1f900: return {"ds"};
    case 0x10100: return {"cs"};
    case 0x2100: return {"ss"};
    case 0x900: return {"ds"};
    case 0x1100: return {"es"};
    case 0x4100: return {"fs"};
    case 0x8100: return {"gs"};
    case 0xa00: return {"cr0"};
    case 0x1200: return {"dr1"};
    case 0x2200: return {"tr3"};
    case 0x4200: return {"mm" + vector_reg};
    case 0x2030: return {"mm2", "qword ptr [ebx]"};
    case 0x8200: return {"xmm" + vector_reg};
    case 0x8224: return {"xmm2", "dword ptr [ebx]"};
    case 0x823f: return {"xmm2", "[ebx]"};
    default: return {};
    }
}

// The statements that exercise every 32-bit form of every list.
std::vector<std::string> statements()
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (int i = 0; i < ASM_OPCODE_COUNT; i++) {
        const AsmOpcode *op = &asm_opcodes[i];
        unsigned kind = asm_opcode_kind(op), n = asm_opcode_count(op);
        if (kind == ASMK_prefix || kind == ASMK_data || kind == ASMK_address_data)
            continue;
        std::string name = asm_opcode_names[i];
        const uint32_t *p = op->patterns;
        unsigned width = n + 2;
        for (;; p += width) {
            if (n && p[0] == ASM_END)
                break;
            if (!(p[1] & ASMF_op64)) {
                std::vector<std::vector<std::string>> choices;
                bool ok = true;
                for (unsigned k = 0; k < n && ok; k++) {
                    uint32_t c = p[2 + k];
                    if (c == 0)
                        break;
                    std::vector<std::string> v = operands_for(c, kind == ASMK_float, k);
                    ok = !v.empty();
                    choices.push_back(v);
                }
                if (ok) {
                    std::vector<std::string> lines = {name};
                    for (size_t k = 0; k < choices.size(); k++) {
                        std::vector<std::string> next;
                        for (const std::string &l : lines)
                            for (const std::string &o : choices[k])
                                next.push_back(l + (k ? ", " : " ") + o);
                        lines = next;
                    }
                    for (const std::string &l : lines)
                        if (seen.insert(l).second)
                            out.push_back(l);
                }
            }
            if (n == 0)
                break;
        }
    }
    out.push_back("int 3");
    return out;
}

// Where the two assemblers spell one instruction differently: the
// 16-bit forms of the flag and register-block instructions carry a suffix
// in GNU as, and FSETPM without a WAIT is FNSETPM there.
const std::map<std::string, std::string> gas_spelling = {
    {"iret", "iretw"}, {"popa", "popaw"}, {"popf", "popfw"}, {"pusha", "pushaw"}, {"pushf", "pushfw"},
    {"fsetpm", "fnsetpm"},
};

std::string gas_text(const std::string &line)
{
    auto it = gas_spelling.find(line);
    return it == gas_spelling.end() ? line : it->second;
}

// The indices of the lines that GNU as refuses, from its messages.
std::set<size_t> gas_refused(const std::vector<std::string> &lines)
{
    std::string dir = testsupport::make_temp_dir("quillan-gasr");
    std::ostringstream src;
    src << ".intel_syntax noprefix\n.text\n";
    for (const std::string &l : lines)
        src << gas_text(l) << "\n.balign 16, 0xCC\n";
    testsupport::write_file(dir + "/a.s", src.str());
    std::string cmd = "cd " + dir + " && as --32 -o a.o a.s 2>err.txt";
    (void)system(cmd.c_str());
    std::ifstream e(dir + "/err.txt");
    std::set<size_t> refused;
    std::string msg;
    while (std::getline(e, msg)) {
        size_t a = msg.find("a.s:");
        if (a == std::string::npos)
            continue;
        size_t line = strtoul(msg.c_str() + a + 4, nullptr, 10);
        if (line >= 3 && (line - 3) % 2 == 0)
            refused.insert((line - 3) / 2);
    }
    testsupport::remove_dir(dir);
    return refused;
}

TEST_F(AsmTest, PatternListsAgreeWithGnuAs)
{
    std::string why = gas_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> lines = statements();
    std::set<size_t> refused = gas_refused(lines);
    std::vector<std::string> accepted, accepted_gas;
    for (size_t i = 0; i < lines.size(); i++)
        if (!refused.count(i)) {
            accepted.push_back(lines[i]);
            accepted_gas.push_back(gas_text(lines[i]));
        }
    std::string error;
    std::vector<std::vector<uint8_t>> theirs = gas_assemble(accepted_gas, false, &error);
    ASSERT_EQ(theirs.size(), accepted.size()) << error;
    std::map<std::string, std::string> gas_bytes;
    for (size_t i = 0; i < accepted.size(); i++)
        gas_bytes[accepted[i]] = hex_of(theirs[i]);

    std::vector<std::string> ours_refused, gas_only_refused, differ;
    int agree = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        std::string out = diagnostics_of(l.c_str());
        bool ours = out.find("Error") == std::string::npos;
        bool gas = !refused.count(i);
        if (!ours && !gas)
            continue;
        if (!ours) {
            ours_refused.push_back(l + "   [" + gas_bytes[l] + "]");
            continue;
        }
        if (!gas) {
            gas_only_refused.push_back(l);
            continue;
        }
        std::string mine;
        for (CodeItem *c : records()) {
            if (!mine.empty())
                mine += ' ';
            mine += encoded(c);
        }
        if (mine != gas_bytes[l]) {
            differ.push_back(l + ": ours " + mine + ", as " + gas_bytes[l]);
        } else {
            agree++;
        }
    }
    auto list = [](const char *title, const std::vector<std::string> &v) {
        std::cout << title << " (" << v.size() << "):\n";
        for (const std::string &s : v)
            std::cout << "  " << s << "\n";
    };
    std::cout << agree << " statements give the same bytes\n";
    list("refused by the tables, accepted by as", ours_refused);
    list("accepted by the tables, refused by as", gas_only_refused);
    for (const std::string &d : differ)
        ADD_FAILURE() << d;
}

}  // namespace
