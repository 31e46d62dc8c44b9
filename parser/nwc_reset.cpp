// The reset of the whole tool: every module's state back to its start, so
// that a host can run the program driver again in the same process.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cod1_helper.h"
#include "codegen/cgcs.h"
#include "codegen/cgreg.h"
#include "codegen/cgelem.h"
#include "codegen/cod3.h"
#include "codegen/cod4.h"
#include "dwriter/hooks.h"
#include "iasm/cgen.h"
#include "iasm/iasm_int.h"
#include "dwriter/out.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/go.h"
#include "foundation/os.h"
#include "foundation/ph.h"
#include "foundation/tdbx.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/tycodes.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/file_dstream.h"
#include "input/filename.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/adl.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/eh.h"
#include "parser/rtti.h"
#include "parser/ee.h"
#include "parser/exp.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/inline.h"
#include "parser/nspace.h"
#include "parser/nteh.h"
#include "parser/nwc.h"
#include "parser/template.h"
#include "parser/rtlsym.h"
#include "parser/struct.h"
#include "platform/locale.h"
#include "repr/backconfig.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The modules whose state holds blocks of the standard library's heap or
// open streams free them first; the front-end heap goes last, since the
// records of the others lie in it and none of their resets reads them.
// Blocks of the wrappers that only records of the front-end heap pointed at
// are freed by heap_release_tracked when the host turned tracking on.
void nwc_reset_run()
{
    file_reset();
    file_d_reset();
    blklst_reset();
    token_reset();
    pragma_reset();
    scope_reset();
    cmd_reset();

    filetab_reset();
    quillan_reset();
    out_reset();
    writer_hooks_reset();
    nwc_reset();
    cpp_reset();
    cpp_overload_reset();
    // The C++ name buffer lies in the front-end heap, released already.
    cpp_names = CppNamesState{};
    nspace_reset();
    adl_reset();
    ee_reset();
    eh_state_reset();
    eh_index_state_reset();
    nteh_reset();
    rtti_reset();
    exp_reset();
    func_reset();
    init_reset();
    inline_reset();
    rtlsym_reset();
    struct_reset();
    struct_gen_reset();
    template_reset();
    sym_reset();
    newman_reset();
    typenode_reset();
    block_reset();
    dt_reset();
    el_reset();
    evalu8_reset();
    cgelem_reset();
    cgcs_reset();
    tytab_reset();
    backconfig_reset();
    iasm_reset();
    cgen_reset();
    cod3_reset();
    cod4_reset();
    cgcod_reset();
    cgreg_reset();
    cod1_helper_reset();
    cg_frame_reset();
    cg_layout_reset();
    cg87_reset();
    go_reset();
    err_reset();
    tdb_reset();
    platform_locale_reset();
    tk_reset();

    phheap_reset();
    os_reset();
    util_reset();
    heap_release_tracked();
}
