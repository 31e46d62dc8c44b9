// The per-function driver writes a function's exception tables after its
// code: a function with __try gets its scope table (per __try block the
// enclosing level, then the filter and handler offsets, or 0 and the
// finally block's), a C++ function with an exception specification its
// exception table and, after its code, the frame-handler stub (MOV EAX,
// table; JMP to the run time's handler) that its registration names.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "include/dt.h"
#include "include/symbol.h"
#include "tests/unit/codegen/support/runcase.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

namespace {

#ifdef QUILLAN_HAVE_UNICORN
// A table's contents as words: literal bytes in little-endian words (two
// bytes left over as "hN"), a
// symbol address as "&sym", a code offset
// as "@" and the function it lies in ("@?" outside every function).
std::string table_words(const cgrun::Program &p, const DataDef *d)
{
    std::vector<uint8_t> bytes;
    std::string out;
    auto flush = [&]() {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            int32_t w;
            memcpy(&w, &bytes[i], 4);
            out += " " + std::to_string(w);
        }
        if (bytes.size() % 4 == 2)
            out += " h" + std::to_string((int16_t)(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8));
        else if (bytes.size() % 4)
            out += " <odd bytes>";
        bytes.clear();
    };
    for (; d; d = d->next) {
        if (d->kind == DD_inline_bytes) {
            bytes.insert(bytes.end(), d->data.inl + 1, d->data.inl + 1 + d->data.inl[0]);
        } else if (d->kind == DD_bytes) {
            bytes.insert(bytes.end(), d->data.bytes, d->data.bytes + d->size);
        } else if (d->kind == DD_zeros) {
            bytes.insert(bytes.end(), d->data.count, 0);
        } else {
            flush();
            if (d->kind == DD_sym_addr) {
                out += " &sym";
            } else if (d->kind == DD_code_offset) {
                std::string in = "?";
                for (const cgrun::Function &f : p.functions)
                    if (d->offset >= f.offset && d->offset < f.offset + f.size)
                        in = f.name;
                out += " @" + in;
            } else {
                out += " <kind " + std::to_string(d->kind) + ">";
            }
        }
    }
    flush();
    return out;
}

// Compiles `file` and reports, for each function in order, the tables that
// its code refers to: "table WORDS;" for referenced data that carries
// contents, and "stub" when, after the function's code, a MOV EAX of such
// a table's address is followed by a JMP.
std::string tables_of(const cgrun::Program &p)
{
    std::string text;
    for (size_t i = 0; i < p.functions.size(); i++) {
        const cgrun::Function &f = p.functions[i];
        uint32_t next = i + 1 < p.functions.size() ? p.functions[i + 1].offset : (uint32_t)p.code.size();
        text += f.name + ":";
        std::vector<Symbol *> seen;
        for (const cgrun::Program::Ref &r : p.refs) {
            if (r.kind != cgrun::Program::Ref::absolute || !r.sym || !r.sym->dt || r.sym->dt->kind == DD_head)
                continue;
            bool stub = r.at >= f.offset + f.size && r.at < next && p.code[r.at - 1] == 0xB8 &&
                        r.at + 4 < p.code.size() && p.code[r.at + 4] == 0xE9;
            if (!stub && (r.at < f.offset || r.at >= f.offset + f.size))
                continue;
            if (stub)
                text += " stub";
            if (std::find(seen.begin(), seen.end(), r.sym) == seen.end()) {
                seen.push_back(r.sym);
                text += " table" + table_words(p, r.sym->dt) + ";";
            }
        }
        text += "\n";
    }
    return text;
}

// The report of `file` compiled in a child process, since a compilation
// runs the front end's process-wide start-up.
std::string report_tables(const char *file, const std::vector<std::string> &switches)
{
    return runcase::in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(runcase::case_path(file), switches, &p);
        std::string text = err.empty() ? tables_of(p) : err + "\n";
        return text;
    });
}
#endif

TEST(DriverEhTables, ScopeTableOfEachTryBlock)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    for (const char *opt : {"-mn", "-o"}) {
        // Level -1 encloses each __try; the filter and handler, or 0 and
        // the finally block, lie in the function's own code.
        EXPECT_EQ(report_tables("eh_seh.c", {opt}),
                  "filt:\nguarded: table -1 @guarded @guarded;\nfinished: table -1 0 @finished;\n")
            << opt;
    }
#endif
}

TEST(DriverEhTables, ExceptionTableAndFrameHandlerStub)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    // The table: the frame size and the frame value, then the listed
    // type's type information and a null, or -1 for a function that
    // throws nothing, then the count of try blocks (the Win32 target has
    // no index of code positions).
    std::string text = report_tables("eh_spec.cpp", {"-Ae"});
    EXPECT_TRUE(std::regex_match(text, std::regex("throws_int: stub table -?[0-9]+ -?[0-9]+ &sym 0 h0;\n"
                "throws_none: stub table -?[0-9]+ -?[0-9]+ -1 h0;\n"
                "plain:\n"))) << text;
#endif
}

}  // namespace
