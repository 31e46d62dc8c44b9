// quillan-cgrun: compiles every function of a C file with the code
// generator and calls one of them in the emulator.
//   quillan-cgrun [switches] FILE.c FUNC ARG...   prints the result; the
//       arguments are decimal integers converted to the parameter types
//   quillan-cgrun [switches] -d FILE.c            prints the disassembly
// The switches are the tool's own ("-o", "-fa", "-3" ... "-6"); with "-ms",
// the 16-bit small model, the function runs in real mode.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/util.h"
#include "tests/cgrun/args.h"
#include "tests/cgrun/harness.h"

int main(int argc, char **argv)
{
    console_ctrl_install();
    std::vector<std::string> switches;
    bool disasm = false;
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-d")
            disasm = true;
        else if (!a.empty() && (a[0] == '-' || a[0] == '+'))
            switches.push_back(a);
        else
            break;
    }
    if (i >= argc || (!disasm && i + 1 >= argc)) {
        fprintf(stderr, "usage: quillan-cgrun [switches] FILE.c FUNC ARG...\n"
                        "       quillan-cgrun [switches] -d FILE.c\n"
                        "switches: the tool's (-ms: the 16-bit small model, run in real mode),\n"
                        "          --regvars (locals become register candidates)\n"
                        "          and --cse (repeated subexpressions are shared)\n");
        return 2;
    }
    std::string file = argv[i++];
    cgrun::Program p;
    std::string err = cgrun::compile(file, switches, &p);
    if (!err.empty()) {
        fprintf(stderr, "quillan-cgrun: %s\n", err.c_str());
        return 1;
    }
    if (disasm) {
        fputs(cgrun::disassemble(p).c_str(), stdout);
        return 0;
    }
    std::string func = argv[i++];
    std::vector<std::string> texts(argv + i, argv + argc);
    std::vector<int64_t> args;
    err = cgrun::decimal_arguments(p, func, texts, &args);
    if (!err.empty()) {
        fprintf(stderr, "quillan-cgrun: %s\n", err.c_str());
        return 2;
    }
    cgrun::CallResult r = cgrun::call(p, func, args);
    if (!r.ok) {
        fprintf(stderr, "quillan-cgrun: %s\n", r.error.c_str());
        return 1;
    }
    printf("%s\n", cgrun::format_result(p, func, r).c_str());
    return 0;
}
