// The SSE instruction selection checked cell by cell against the tables of
// the instruction set: every type for the moves, every type and operator
// for the operations, the cells without an instruction ending the run as
// internal errors; and each opcode of the tables encoded once with two XMM
// registers and read back by the disassembler.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "codegen/cgxmm.h"
#include "include/code.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

// How a call ended in a child process: its exit status and what it
// printed.
struct Ending {
    int status = -1;
    std::string out;
};

template <typename F>
Ending in_child(F call)
{
    Ending end;
    int fds[2];
    if (pipe(fds) != 0)
        return end;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        call();
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        end.out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

std::string hex(unsigned v)
{
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}

// The moves of the types that have them: load and store.
const std::map<unsigned, std::pair<uint32_t, uint32_t>> moves = {
    {10, {0xF30F10, 0xF30F11}}, {11, {0xF30F10, 0xF30F11}}, {12, {0xF30F10, 0xF30F11}},
    {13, {0xF30F10, 0xF30F11}}, {17, {0xF30F10, 0xF30F11}}, {21, {0xF30F10, 0xF30F11}},
    {24, {0xF30F10, 0xF20F11}},
    {15, {0xF20F10, 0xF20F11}}, {16, {0xF20F10, 0xF20F11}}, {18, {0xF20F10, 0xF20F11}},
    {22, {0xF20F10, 0xF20F11}}, {25, {0xF20F10, 0xF20F11}},
    {62, {0x0F28, 0x0F29}}, {63, {0x660F28, 0x660F29}},
    {64, {0x660F6F, 0x660F7F}}, {65, {0x660F6F, 0x660F7F}}, {66, {0x660F6F, 0x660F7F}},
    {67, {0x660F6F, 0x660F7F}}, {68, {0x660F6F, 0x660F7F}}, {69, {0x660F6F, 0x660F7F}},
    {70, {0x660F6F, 0x660F7F}}, {71, {0x660F6F, 0x660F7F}},
};

// The operations by (operator, type); the operator-assignment forms are
// added from their operators below.
std::map<std::pair<unsigned, unsigned>, uint32_t> operations()
{
    std::map<std::pair<unsigned, unsigned>, uint32_t> m;
    struct Row {
        unsigned op, assign;
        uint32_t f, d, f4, d2, b16, s8, l4, ll2;
    } rows[] = {
        {1, 58, 0xF30F58, 0xF20F58, 0x0F58, 0x660F58, 0x660FFC, 0x660FFD, 0x660FFE, 0x660FD4},
        {2, 59, 0xF30F5C, 0xF20F5C, 0x0F5C, 0x660F5C, 0x660FF8, 0x660FF9, 0x660FFA, 0x660FFB},
        {3, 60, 0xF30F59, 0xF20F59, 0x0F59, 0x660F59, 0, 0x660FD5, 0, 0},
        {4, 61, 0xF30F5E, 0xF20F5E, 0x0F5E, 0x660F5E, 0, 0, 0, 0},
        {8, 65, 0, 0, 0, 0, 0x660FDB, 0x660FDB, 0x660FDB, 0x660FDB},
        {9, 66, 0, 0, 0, 0, 0x660FEF, 0x660FEF, 0x660FEF, 0x660FEF},
        {10, 67, 0, 0, 0, 0, 0x660FEB, 0x660FEB, 0x660FEB, 0x660FEB},
    };
    for (const Row &r : rows) {
        const std::pair<unsigned, uint32_t> cells[] = {
            {17, r.f}, {21, r.f}, {18, r.d}, {22, r.d}, {62, r.f4}, {63, r.d2}, {64, r.b16}, {65, r.b16},
            {66, r.s8}, {67, r.s8}, {68, r.l4}, {69, r.l4}, {70, r.ll2}, {71, r.ll2},
        };
        for (auto [ty, opcode] : cells)
            if (opcode) {
                m[{r.op, ty}] = opcode;
                m[{r.assign, ty}] = opcode;
            }
    }
    for (unsigned op = 69; op <= 94; op++) {
        m[{op, 17}] = m[{op, 21}] = 0x0F2E;     // UCOMISS
        m[{op, 18}] = m[{op, 22}] = 0x660F2E;   // UCOMISD
    }
    return m;
}

// The operators of the table, for the internal error an unlisted type in
// a listed operator's row gives.
bool listed_operator(unsigned op)
{
    static const std::set<unsigned> ops = {1, 2, 3, 4, 8, 9, 10, 58, 59, 60, 61, 65, 66, 67};
    return ops.count(op) || (op >= 69 && op <= 94);
}

TEST(CgxmmTable, MovesOfEveryType)
{
    for (unsigned ty = 0; ty < 80; ty++) {
        auto it = moves.find(ty);
        if (it != moves.end()) {
            EXPECT_EQ(xmm_load_opcode(ty), it->second.first) << ty;
            EXPECT_EQ(xmm_store_opcode(ty), it->second.second) << ty;
            continue;
        }
        std::string wanted = "tym = x" + hex(ty) + "\nInternal error: cgxmm 1\n";
        for (auto sel : {xmm_load_opcode, xmm_store_opcode}) {
            Ending end = in_child([&] { sel(ty); });
            EXPECT_EQ(end.status, 1) << ty;
            EXPECT_EQ(end.out, wanted) << ty;
        }
    }
}

// Every type in every operator's row; an operator outside the table is
// refused whatever the type, shown with a scalar and a vector type.
TEST(CgxmmTable, OperationsOfEveryTypeAndOperator)
{
    auto ops = operations();
    for (unsigned op = 0; op < 100; op++)
        for (unsigned ty = 0; ty < 72; ty++) {
            if (!listed_operator(op) && ty != ty_float && ty != ty_schar16)
                continue;
            auto it = ops.find({op, ty});
            if (it != ops.end()) {
                EXPECT_EQ(xmm_op_opcode(ty, op), it->second) << "operator " << op << " type " << ty;
                continue;
            }
            Ending end = in_child([&] { xmm_op_opcode(ty, op); });
            EXPECT_EQ(end.status, 1);
            EXPECT_EQ(end.out, listed_operator(op) ? "Internal error: cgxmm 2\n" : "Internal error: cgxmm 3\n")
                << "operator " << op << " type " << ty;
        }
}

class CgxmmEncodeTest : public testsupport::BackEndTest {};

// Every opcode of the tables with XMM1 in the reg field and XMM2 as r/m.
TEST_F(CgxmmEncodeTest, EachOpcodeRegisterToRegister)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(4);
    const std::pair<uint32_t, const char *> cases[] = {
        {0xF30F10, "movss xmm1, xmm2"},   {0xF30F11, "movss xmm2, xmm1"},   {0xF20F10, "movsd xmm1, xmm2"},
        {0xF20F11, "movsd xmm2, xmm1"},   {0x0F28, "movaps xmm1, xmm2"},    {0x0F29, "movaps xmm2, xmm1"},
        {0x660F28, "movapd xmm1, xmm2"},  {0x660F29, "movapd xmm2, xmm1"},  {0x660F6F, "movdqa xmm1, xmm2"},
        {0x660F7F, "movdqa xmm2, xmm1"},  {0xF30F58, "addss xmm1, xmm2"},   {0xF20F58, "addsd xmm1, xmm2"},
        {0x0F58, "addps xmm1, xmm2"},     {0x660F58, "addpd xmm1, xmm2"},   {0x660FFC, "paddb xmm1, xmm2"},
        {0x660FFD, "paddw xmm1, xmm2"},   {0x660FFE, "paddd xmm1, xmm2"},   {0x660FD4, "paddq xmm1, xmm2"},
        {0xF30F5C, "subss xmm1, xmm2"},   {0xF20F5C, "subsd xmm1, xmm2"},   {0x0F5C, "subps xmm1, xmm2"},
        {0x660F5C, "subpd xmm1, xmm2"},   {0x660FF8, "psubb xmm1, xmm2"},   {0x660FF9, "psubw xmm1, xmm2"},
        {0x660FFA, "psubd xmm1, xmm2"},   {0x660FFB, "psubq xmm1, xmm2"},   {0xF30F59, "mulss xmm1, xmm2"},
        {0xF20F59, "mulsd xmm1, xmm2"},   {0x0F59, "mulps xmm1, xmm2"},     {0x660F59, "mulpd xmm1, xmm2"},
        {0x660FD5, "pmullw xmm1, xmm2"},  {0xF30F5E, "divss xmm1, xmm2"},   {0xF20F5E, "divsd xmm1, xmm2"},
        {0x0F5E, "divps xmm1, xmm2"},     {0x660F5E, "divpd xmm1, xmm2"},   {0x660FDB, "pand xmm1, xmm2"},
        {0x660FEF, "pxor xmm1, xmm2"},    {0x660FEB, "por xmm1, xmm2"},     {0x0F2E, "ucomiss xmm1, xmm2"},
        {0x660F2E, "ucomisd xmm1, xmm2"},
    };
    // The test's list holds every opcode the selectors return.
    std::set<uint32_t> listed;
    for (auto [opcode, text] : cases)
        listed.insert(opcode);
    for (auto [ty, pair] : moves) {
        EXPECT_TRUE(listed.count(pair.first)) << hex(pair.first);
        EXPECT_TRUE(listed.count(pair.second)) << hex(pair.second);
    }
    for (auto [cell, opcode] : operations())
        EXPECT_TRUE(listed.count(opcode)) << hex(opcode);

    for (auto [opcode, text] : cases) {
        std::vector<uint8_t> bytes = encode(item(opcode, 0, 0xC0 | 1 << 3 | 2));
        Decoded d = disasm(bytes);
        EXPECT_EQ(d.count, 1u) << hex(opcode);
        EXPECT_EQ(d.length, bytes.size()) << hex(opcode);
        EXPECT_EQ(d.text, text) << hex(opcode);
    }
}

}  // namespace
