// The program driver: start-up, the run over the translation unit, and the end.
#include "parser/nwc.h"

#include <chrono>
#include <cstdio>

#include "codegen/cgcod.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/os.h"
#include "foundation/ph.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/eh.h"
#include "parser/rtlsym.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

int nwc_coprocessor = 0;

[[noreturn]] static void nwc_assert(int line)
{
    fatal_internal_error("nwc", line);
}

void nwc_predefined_decls()
{
    // The built-in declaration texts are read by the parser, which comes
    // with the declaration modules.
}

void nwc_extdecl_loop(int)
{
    nwc_assert(__LINE__);
}

int nwc_main(int argc, char **argv)
{
    auto started = std::chrono::steady_clock::now();

    setvbuf(stdout, nullptr, _IONBF, 0);
    nwc_coprocessor = 0;

    mem_startup();
    mem_set_oom_policy(OOM_call_handler, err_fatal_out_of_memory);
    list_startup();
    bitvec_init();
    cod_set_default_saved_regs();

    cmd_parse(argv, argc);
    file_init_outputs();
    token_startup();

    pragma_init_seg_level = 1;
    sym_next_seq = 1;
    sym_seq_limit = ~0u;
    cpp_startup();
    cpp_default_sclass = 7;   // global
    eh_startup();

    quillan_begin_module(settings.output_name);
    el_frontend_mode = true;
    expr_module_init();
    block_module_init();
    typenode_module_init();
    rtlsym_build_table();

    blklst_push(8, BLK_file, settings.source_name);
    sym_use_local_table();
    sym_push_global_levels();
    if (cmd_preinclude_files) {
        const char *first = (const char *)cmd_preinclude_files->data;
        list_remove_data(cmd_preinclude_files->data, &cmd_preinclude_files);
        pragma_include_open(3, first);
    }
    nwc_predefined_decls();
    token_next();

    nwc_extdecl_loop(0);

    pragma_if_balance_check();
    file_free_temp_name();
    quillan_end_module();
    if (d_output_file) {
        // A write that failed earlier leaves the stream's error indicator set.
        bool failed = ferror(d_output_file) != 0;
        if (fclose(d_output_file) != 0 || failed) {
            d_output_file = nullptr;
            err_report_fatal(62, settings.output_name);
        }
        d_output_file = nullptr;
    }
    if (err_count != 0)
        fatal_exit(1);
    phheap_shutdown();
    if (settings.verbosity == 2) {
        long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started).count();
        printf("%s complete. Time: %ld.%02ld seconds\n", "Tessaro", ms / 1000, (ms % 1000) / 10);
    }
    msg_term();
    os_shutdown();
    return 0;
}
