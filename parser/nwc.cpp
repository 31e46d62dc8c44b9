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
#include "include/token.h"
#include "include/tycodes.h"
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

// Built-in declaration texts, pushed as static texts; the input is a stack,
// so they are read in the reverse order of pushing, before the pre-include
// files and the header.
static const char fatexit_decl32[] =
    "extern \"C\" { int __cdecl _fatexit(void(__cdecl *)());}\n";
static const char fatexit_decl16[] =
    "extern \"C\" { int __cdecl __far _fatexit(void(__cdecl __far *)());}\n";
static const char helper_decls[] =
    "extern \"C++\"{ void  * __cdecl operator new(unsigned),        __cdecl operator delete(void *),"
    "* __cdecl __vec_new(void *,unsigned,int,void *(__pascal *)(void),int (__pascal *)(void)),"
    "* __cdecl __vec_ctor(void *,unsigned,int,void *(__pascal *)(void),int (__pascal *)(void)),"
    "* __cdecl __vec_cpct(void *,unsigned,int,void *(__pascal *)(void),int (__pascal *)(void),void *),"
    "__cdecl __vec_delete(void *,int,unsigned,int (__pascal *)(void)),"
    "        __cdecl __vec_dtor(void *,unsigned,int,int (__pascal*)(void)),"
    "        __cdecl __vec_invariant(void *,unsigned,int,int (__pascal*)(void)),"
    "        __cdecl __eh_throw(const char *,int(__pascal*)(),unsigned,...),"
    "        __cdecl __eh_rethrow(void);"
    "extern  void * (__cdecl * __eh_newp)(unsigned);"
    "typedef int (*__mptr)();"
    "__mptr __cdecl __genthunk(unsigned,unsigned,__mptr);"
    "struct __eh_cv { volatile void *p; ~__eh_cv(); };"
    "void * __cdecl __rtti_cast(void *,void *,const char *,const char *,int);}\n";
static const char nt_context_decl[] =
    "struct __nt_context { int esp; int info; int prev; int handler; int stable; int sindex; int ebp; };\n";
static const char array_new_decls[] =
    "extern \"C++\" { void * __cdecl operator new[](unsigned),__cdecl operator delete[](void *); }";

void nwc_predefined_decls()
{
    if (settings.flags3 & CFG3_cplusplus) {
        blklst_push_text(BLK_static, ty_size_table[ty_int] == 4 ? fatexit_decl32 : fatexit_decl16);
        blklst_push_text(BLK_static, helper_decls);
    }
    if (settings.flags2 & CFG2_win32)
        blklst_push_text(BLK_static, nt_context_decl);
    if (settings.flags4 & CFG4_array_new)
        blklst_push_text(BLK_static, array_new_decls);
}

// Until the declaration parser is in place, the external declarations are
// read as tokens to the end of input, so that the whole text passes through
// the preprocessor and the D writer's line hooks.
void nwc_extdecl_loop(int)
{
    while (token_cur.code != tok_eof)
        token_next();
}

// Closes the D file at the end of the parse. A write that failed earlier
// leaves the stream's error indicator set; either failure ends the run.
void nwc_close_d_file()
{
    if (!file_d_stream)
        return;
    bool failed = ferror(file_d_stream) != 0;
    failed |= fclose(file_d_stream) != 0;
    file_d_stream = nullptr;
    if (failed)
        err_report_fatal(62, settings.output_name);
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
    nwc_close_d_file();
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
