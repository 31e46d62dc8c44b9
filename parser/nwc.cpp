// The program driver and the external-declaration loop: start-up, the run
// over the translation unit and the end; linkage blocks and the queue of
// pending functions; declarations with the D writer's declaration hook; the
// declarator type check and the declaring of names; the entry to function
// definitions, the declaration look-ahead and static_assert.
#include "parser/nwc.h"

#include "parser/nwc_internal.h"
#include "parser/cpp_overload.h"

// Drives a compilation from process start-up to exit and parses the declarations of the
// translation unit. nwc_main sets up the modules, stacks the source and the built-in texts and
// enters nwc_extdecl_loop, which passes ordinary declarations to nwc_declaration. From there
// nwc_declarators type-checks a declarator, has nwc_declare enter or merge the name, and then
// initializes the variable or lets nwc_function_definition take the body. The steps share
// nwc_state and the nwc_decl_* variables, which describe the latest declarator. nwc_level steers
// them: 0 at file scope, 1 in old-style parameter declarations, 2 or more in bodies, -1 where
// bodies are saved as tokens.
[[noreturn]] void nwc_assert(int line)
{
    fatal_internal_error("nwc", line);
}

// ---------------------------------------------------------------------------
// Process-wide state of the declaration parsers

NwcState nwc_state;

// These names are references into nwc_state, so a write through either one is seen by both. They
// must stay below the definition of nwc_state, which they bind to.
int &nwc_linkage_given = nwc_state.linkage_given;
uint32_t &nwc_decl_modifiers = nwc_state.decl_modifiers;
ListCell *&nwc_pending_list = nwc_state.pending_list;
int &nwc_coprocessor = nwc_state.coprocessor;
static int &nwc_block_depth = nwc_state.block_depth;
static uint32_t &nwc_replacement_counter = nwc_state.replacement_counter;

// Assigns a fresh value to the same object instead of replacing the object, so the reference
// aliases above stay bound and read the reset fields.
void nwc_reset()
{
    nwc_state = NwcState{};
}

// The position in this table is the value stored in settings.cur_linkage, and nwc_linkage_spec
// uses 1, 2 and 5 as literal indexes for "C++", "Pascal" and "stdcall". Reordering the entries
// would break both.
const char *const nwc_linkage_names[NWC_LINKAGES] = {
    "C", "C++", "Pascal", "FORTRAN", "syscall", "stdcall", "D",
};

// ---------------------------------------------------------------------------
// The external-declaration loop

// Reads `extern "..."` with `extern` current and the string after it: the
// linkage index the string names.
static int nwc_linkage_spec()
{
    token_next();   // the string
    uint32_t length = 0;
    // The text belongs to this function and is released before the return. The string token is
    // consumed here as well: the caller looks for "{" directly afterwards.
    char *text = token_narrow_string(&length);
    int index = -1;
    for (int i = 0; i < NWC_LINKAGES; i++)
        if (strcmp(text, nwc_linkage_names[i]) == 0) {
            index = i;
            break;
        }
    // An unknown name is reported and then treated as "C++" (index 1), so the caller gets a usable
    // linkage and parsing goes on.
    if (index < 0) {
        err_error(MSG_linkage_spec, text);
        index = 1;
    } else if (index == 0) {
        // Only a written "C" is remapped by the command-line defaults, and stdcall wins when both
        // flags are set. With CFG4_pascal_default alone, extern "C" yields index 2, the same as
        // extern "Pascal".
        if (settings.flags4 & CFG4_stdcall_default)
            index = 5;
        else if (settings.flags4 & CFG4_pascal_default)
            index = 2;
    }
    mem_release(text);
    return index;
}

// Linkage blocks nested in linkage blocks: at most this many.
constexpr int NWC_BLOCK_DEPTH_MAX = 256;

// Reads declarations until the end of input or, when `nested` is set, until the "}" of the linkage
// block. That brace is left current, since the enclosing call checks and consumes it. The first
// token must already be current on entry.
void nwc_extdecl_loop(int nested)
{
    // The linkage in force on entry is the one that belongs to this block. It is put back before
    // each declaration and on both ways out, so neither a one-declaration specification nor a
    // nested block leaks its linkage.
    const uint32_t linkage_on_entry = settings.cur_linkage;
    for (;;) {
        // A one-declaration specification lasts for that declaration only.
        if (token_cur.code == tok_eof) {
            settings.cur_linkage = linkage_on_entry;
            return;
        }
        if (token_cur.code == tok_rbrace) {
            settings.cur_linkage = linkage_on_entry;
            if (nested)
                return;
            // At the outermost level a "}" closes nothing. It has to be skipped after the report,
            // or the loop would meet the same token for ever.
            err_error(MSG_ident_or_declarator);
            token_next();
            continue;
        }
        // State left by the previous declaration is set back here. Inside a linkage block the
        // linkage counts as given for every declaration, hence the start value `nested`.
        nwc_level = 0;
        settings.cur_linkage = linkage_on_entry;
        nwc_linkage_given = nested;

        if (token_cur.code == tok_debug) {
            // With debug checks off, the tokens of the debug declaration are collected and freed
            // unparsed. With them on, only the keyword is skipped and the declaration is parsed
            // like any other.
            if (!(settings.debug_checks & DBG_debug)) {
                token_free_list(token_collect_list(0));
                token_next();
                continue;
            }
            token_next();
        }

        int mode = 0;
        if (nwc_cplusplus()) {
            if (token_cur.code == tok_template) {
                token_next();
                template_parse_declaration(nullptr, 0);
                continue;
            }
            if (token_cur.code == tok_namespace) {
                token_next();
                nspace_definition();
                continue;
            }
            bool block = false;
            // The peek separates a linkage specification from a plain `extern int x;`, which is
            // left to the specifier parser. Several specifications may follow one another: for
            // `extern "C" extern "C++" int f();` the loop runs twice and the last linkage stands.
            while (token_cur.code == tok_extern && token_peek() == tok_string) {
                int index = nwc_linkage_spec();
                if (token_cur.code == tok_lbrace) {
                    block = true;
                    // The counter bounds the recursion of this function. The first block sees
                    // depth 0, so 256 blocks can be open at once and the 257th is dropped.
                    if (nwc_block_depth >= NWC_BLOCK_DEPTH_MAX) {
                        // Blocks nested past the bound are reported once
                        // and dropped through their closing brace.
                        err_error(MSG_illegal_combination);
                        token_free_list(token_collect_list(0));
                        token_next();
                        break;
                    }
                    token_next();
                    // Must be set before the recursive call, which takes its linkage_on_entry from
                    // this setting. The loop head restores the outer linkage once the block is
                    // done.
                    settings.cur_linkage = (uint32_t)index;
                    nwc_block_depth++;
                    nwc_extdecl_loop(1);
                    nwc_block_depth--;
                    token_expect(tok_rbrace, MSG_rbrace_expected);
                    break;
                }
                // No brace follows, so the linkage covers one declaration. The mode makes
                // nwc_declaration treat it as extern unless it is a typedef.
                nwc_linkage_given = 1;
                settings.cur_linkage = (uint32_t)index;
                mode = NWC_MODE_linkage;
            }
            // The breaks above leave only the while loop. The flag carries the fact that a whole
            // block was consumed, so that no declaration is parsed for it.
            if (block)
                continue;
        }
        nwc_declaration(mode);
        // Functions and thunks that the declaration caused to be queued are emitted here, once the
        // declaration itself is finished.
        nwc_flush_pending();
    }
}

// ---------------------------------------------------------------------------
// Thunks and the queue of pending functions

Symbol *nwc_thunk_symbol(int32_t vptr_offset, int32_t vtbl_offset, int32_t delta, Symbol *func)
{
    // One thunk exists per target and set of three offsets. The target's own list is searched
    // first, so a repeated request returns the same symbol and no second copy is emitted.
    if (!func || !func->finfo)
        nwc_assert(NWC_IE_thunk_target_no_finfo);
    for (ListCell *c = func->finfo->thunks; c; c = c->next) {
        Symbol *t = (Symbol *)c->data;
        ThunkInfo *ti = t->finfo ? t->finfo->thunk : nullptr;
        if (ti && ti->func == func && ti->delta == delta && ti->vtbl_offset == vtbl_offset &&
            ti->vptr_offset == vptr_offset)
            return t;
    }
    Symbol *t = sym_new_temp(sc_static, func->type);
    // A thunk has no body to wait for. Being marked as defined lets nwc_pending_mark queue it at
    // once instead of merely noting the reference.
    t->flags |= SFL_defined;
    if (!t->finfo)
        nwc_assert(NWC_IE_thunk_no_finfo);
    ThunkInfo *ti = (ThunkInfo *)mem_alloc_zeroed(sizeof(ThunkInfo));
    ti->func = func;
    ti->thunk = t;
    ti->delta = delta;
    ti->vptr_offset = vptr_offset;
    ti->vtbl_offset = vtbl_offset;
    // This link is what nwc_flush_pending tests to tell a thunk from an ordinary function. The
    // thunk also goes on the target's list, where the search above finds it next time.
    t->finfo->thunk = ti;
    list_add_last(t, &func->finfo->thunks);
    return t;
}

// Notes that the function is needed. A defined one goes to the queue now; an undefined one gets
// FF_referenced, which records the need until nwc_pending_add queues it and clears the flag.
void nwc_pending_mark(Symbol *func)
{
    if (!func || !sym_is_function(func) || !func->finfo)
        nwc_assert(NWC_IE_pending_mark_not_function);
    if (func->flags & SFL_defined)
        nwc_pending_add(func);
    else
        func->finfo->fflags |= FF_referenced;
}

// Queues a function at most once: one that is already queued or emitted is left alone, so callers
// need not check. FF_referenced is cleared in either case, because the request it stood for has
// been met.
void nwc_pending_add(Symbol *func)
{
    if (!func || !sym_is_function(func) || !func->finfo)
        nwc_assert(NWC_IE_pending_add_not_function);
    FuncInfo *fi = func->finfo;
    fi->fflags &= ~FF_referenced;
    if (fi->fflags & (FF_queued | FF_emitted))
        return;
    list_add_last(func, &nwc_pending_list);
    fi->fflags |= FF_queued;
}

void nwc_flush_pending()
{
    // The head is unlinked before it is emitted, and the list is read again on each round. A
    // function queued during emission is appended and handled by the same loop. FF_queued is not
    // cleared here, so nwc_pending_add does not take the same function a second time.
    while (nwc_pending_list) {
        Symbol *f = (Symbol *)nwc_pending_list->data;
        list_remove_data(f, &nwc_pending_list);
        if (!sym_is_function(f) || !f->finfo)
            nwc_assert(NWC_IE_pending_not_function);
        ThunkInfo *ti = f->finfo->thunk;
        // A thunk is written from its descriptor alone: target, delta and the two offsets.
        // FF_no_thunk sends the symbol down the ordinary function path even though it has a
        // descriptor.
        if (ti && !(f->finfo->fflags & FF_no_thunk))
            out_code_label(ti->thunk, ti->func, 0, (int)settings.ptr_type, ti->delta, ti->vtbl_offset,
                           ti->vptr_offset);
        else
            out_nop(f);
    }
}

void nwc_move_locals(FuncInfo *fi)
{
    // The function info must not hold locals yet, since the assignment below would lose the
    // earlier array.
    if (!fi || fi->locals.items)
        nwc_assert(NWC_IE_locals_already_held);
    SymbolTable *table = &sym_func_table;
    fi->locals.count = table->count;
    fi->locals.capacity = table->count;
    if (table->count) {
        // Only the pointers move; the symbols stay where they are and now belong to the function's
        // list. The capacity equals the count, so the array has no room to grow. Setting the
        // table's count to 0 keeps its storage for the next function. With no locals, `items`
        // stays null.
        fi->locals.items = sym_array_alloc(table->count);
        memcpy(fi->locals.items, table->items, table->count * sizeof(Symbol *));
        table->count = 0;
    }
}

// The precompiled-header image is never enabled, so a thunk descriptor
// never has a load offset to apply.
void nwc_pch_adjust_pair(ThunkInfo **)
{
}

// ---------------------------------------------------------------------------
// Built-in declaration texts

// Built-in declaration texts, pushed as static texts; the input is a stack,
// so they are read in the reverse order of pushing, before the pre-include
// files and the header.
static const char fatexit_decl32[] =
    "extern \"C\" { int __cdecl _fatexit(void(__cdecl *)());}\n";
// The variant for 2-byte int: both the function and the pointer it takes are __far.
static const char fatexit_decl16[] =
    "extern \"C\" { int __cdecl __far _fatexit(void(__cdecl __far *)());}\n";
// One long declaration with base type void, continued by commas to the first semicolon. The star
// belongs to a single declarator: `* __cdecl __vec_new` returns void *, while `__cdecl
// __vec_delete` returns void. A declarator inserted into the list must carry its own star if it
// returns a pointer.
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
// Written without a linkage block because it depends on the Win32 flag alone and so is also read
// when compiling C.
static const char nt_context_decl[] =
    "struct __nt_context { int esp; int info; int prev; int handler; int stable; int sindex; int ebp; };\n";
static const char array_new_decls[] =
    "extern \"C++\" { void * __cdecl operator new[](unsigned),__cdecl operator delete[](void *); }";

void nwc_predefined_decls()
{
    if (settings.flags3 & CFG3_cplusplus) {
        // The size of int picks the text: 4 bytes gives the plain declaration, anything else the
        // __far one.
        blklst_push_text(BLK_static, ty_size_table[ty_int] == 4 ? fatexit_decl32 : fatexit_decl16);
        blklst_push_text(BLK_static, helper_decls);
    }
    if (settings.flags2 & CFG2_win32)
        blklst_push_text(BLK_static, nt_context_decl);
    if (settings.flags4 & CFG4_array_new)
        blklst_push_text(BLK_static, array_new_decls);
}


// ---------------------------------------------------------------------------
// Declarations

TypeNode *nwc_declarator(char *name, TypeNode *base)
{
    TypeNode *t = nwc_declarator_parse(NWC_DECL_named, name, base);
    if (!t)
        nwc_assert(NWC_IE_declarator_no_type);
    // The modifiers have to be saved before the type check, because the check folds calling
    // conventions into the function type code and removes their bits. nwc_cpp_function_checks
    // later reads the saved word to learn whether a convention was written explicitly.
    nwc_decl_modifiers = t->ty & (mTYsegments | mTYcallconv | mTYinterrupt | mTYloadds);
    nwc_type_check(t);
    return t;
}

// An initializer follows the declarator.
static bool nwc_initializer_follows()
{
    // In C++ a "(" left over after the declarator starts a direct initializer, as in `int x(3);`.
    // In C only "=" does.
    return token_cur.code == tok_assign || (nwc_cplusplus() && token_cur.code == tok_lpar);
}

// The tokens after a function declarator start its body: "{", in C++
// "try" or a member-initializer list, or the parameter declarations of an
// old-style definition.
static bool nwc_body_follows()
{
    // With an old-style parameter list pending, any token but ";" or "," counts as the start of
    // the body, because the parameter declarations come first: `int f(a) int a; { ... }`.
    int c = token_cur.code;
    if (c == tok_lbrace || (nwc_kr_params && c != tok_semi && c != tok_comma))
        return true;
    return nwc_cplusplus() && (c == tok_try || c == tok_colon);
}

static bool nwc_is_struct_type(TypeNode *t)
{
    // Checks the tag and its StructInfo too, so callers may use t->tag->sinfo without testing it
    // again.
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sclass == sc_struct && t->tag->sinfo;
}

// An unnamed struct, union or enum tag without members or enumerators.
static bool nwc_empty_anonymous_tag(TypeNode *t)
{
    if (!t)
        return false;
    if (nwc_is_struct_type(t)) {
        StructInfo *si = t->tag->sinfo;
        return (si->sflags & STR_generated_name) && !si->members;
    }
    if (tybasic(t->ty) == ty_enum && t->tag && t->tag->sclass == sc_enum && t->tag->einfo) {
        EnumInfo *ei = t->tag->einfo;
        return (ei->eflags & EN_anonymous) && !ei->enumerators;
    }
    return false;
}

static bool nwc_is_anonymous_union(TypeNode *t)
{
    // An unnamed union carries a generated name, so it is the flag and not an empty name that
    // identifies it.
    return nwc_is_struct_type(t) && (t->tag->sinfo->sflags & STR_generated_name) &&
           (t->tag->sinfo->sflags & STR_union);
}

static bool nwc_open_array(TypeNode *t)
{
    return tybasic(t->ty) == ty_array && (t->tflags & TF_size_open);
}

// The storage class of a variable after the specifiers' choice, by language
// and context. `*done` is set for an old-style overload declaration, which
// gets nothing further.
static int nwc_settle_sclass(int sclass, Symbol *s, bool *done)
{
    // The order of the cases matters: those that return are final, while those that break with
    // sc_global go on to the const and open-array rules at the end.
    bool cpp = nwc_cplusplus();
    bool init = nwc_initializer_follows();
    Symbol *func = sym_current_function;
    bool in_inline = nwc_level >= 2 && func && func->sclass == sc_inline;
    *done = false;
    switch (sclass) {
    case sc_extern:
        // Without an initializer extern is a mere declaration. With one it defines the object and
        // becomes sc_global; anywhere but at file scope that is also reported.
        if (!init)
            return sclass;
        if (nwc_level != 0)
            err_error(MSG_extern_initializer);
        sclass = sc_global;
        break;
    case sc_static:
        // A static local of an inline function must be one object in the whole program in C++,
        // whichever copy of the function runs. It is therefore made global instead of file-local,
        // and its scope is set to the function.
        if (in_inline) {
            if (cpp)
                s->scope = func;
            return sc_global;
        }
        // In C, an array of open size without an initializer has nothing to allocate yet, so
        // `static int a[];` is carried as extern.
        if (!cpp && !init && nwc_open_array(s->type))
            return sc_extern;
        return sclass;
    case sc_comdat:
        if (!cpp)
            return sclass;
        // Static data of a class-template instance keeps sc_comdat, since several translation
        // units may make the same instance. Other comdat variables turn into ordinary globals.
        if (s->scope && s->scope->sclass == sc_struct && s->scope->sinfo &&
            s->scope->sinfo->template_sym)
            return sclass;
        sclass = sc_global;
        break;
    case sc_inline:
    case sc_sinline:
        err_error(MSG_bad_sclass, "inline");
        return sc_static;
    case sc_overload:
        // In the old form `overload f;` no type is written and the type comes out as int. That is
        // accepted and ends the handling; with any other type the word is reported as a bad
        // storage class.
        if (tybasic(s->type->ty) == ty_int) {
            *done = true;
            return sclass;
        }
        err_error(MSG_bad_sclass, "overload");
        return sc_static;
    case sc_public:
        // A const object declared extern and now defined keeps its
        // external linkage.
        return cpp ? sc_global : sclass;
    default:
        break;
    }
    if (sclass == sc_global) {
        TypeNode *t = s->type;
        bool member = s->scope && s->scope->sclass == sc_struct;
        // C++ gives namespace-scope constants internal linkage: `const int n = 5;` becomes
        // sc_static. Class objects, arrays and class members are left global by this test.
        if (cpp && (t->ty & mTYconst) && !nwc_is_struct_type(t) && tybasic(t->ty) != ty_array && !member)
            return sc_static;
        // The C tentative form `int a[];` has no size to allocate, so it stays a reference until a
        // declaration gives one.
        if (!cpp && !init && nwc_open_array(t))
            return sc_extern;
    }
    return sclass;
}

// In C++, a file-scope name without C++ linkage is also known at the global
// tag level, so that extern "C" names are found across namespaces.
static void nwc_enter_c_name(Symbol *s)
{
    if (!s->type || s->type->mangle == mangle_cpp)
        return;
    ScopeLevel *l = scopestack_find_level(SCOPE_cpp_file_tags);
    // A name already present at that level is left as it is, so repeated declarations do not enter
    // it twice.
    if (!l || (l->root && sym_tree_find(s->name, l->root)))
        return;
    // A second symbol with the same name and type is entered, not `s` itself, which already sits
    // in the tree of its own scope.
    Symbol *c = sym_create(s->name, sc_global, s->type);
    scopestack_add_to_level(c, l);
}

static void nwc_declaration_hook(Symbol *s)
{
    // `s` may be null, for instance for `struct S;`, which has no declarator name, so the writer
    // must accept a null symbol.
    if (nwc_level == 0)
        writer_hooks.d.write_declaration(s);
}

// The declarator parts that follow the specifiers. Returns the condition's
// expression in mode 4, else null; sets *defined when a function
// definition ended the declaration.
static ExprNode *nwc_declarators(int mode, int spec, int sclass_given, TypeNode *base, bool *defined)
{
    bool cpp = nwc_cplusplus();
    char name[NWC_NAME_MAX + 1];
    char last_name[NWC_NAME_MAX + 1];
    // Kept apart from `name`, which is cleared for each declarator, so that the missing-comma
    // message can name the declarator just parsed.
    last_name[0] = 0;
    *defined = false;
    for (;;) {
        int sclass = sclass_given;
        Symbol *s = nullptr;
        // Catches `struct { };` and `enum { };`, which declare neither a name nor a member.
        if (token_cur.code == tok_semi && nwc_empty_anonymous_tag(base))
            err_error(MSG_ident_expected);
        if (settings.ansi && token_cur.code == tok_comma)
            err_error(MSG_ident_or_declarator);

        // The exception-specification flag is set while a declarator is parsed and tested right
        // after it. Clearing it here keeps one declarator's flag from counting against the next in
        // the list.
        nwc_decl_flags &= ~NWC_DF_exspec;
        name[0] = 0;
        TypeNode *type = nwc_declarator(name, base);
        if (sclass == sc_typedef && (nwc_decl_flags & NWC_DF_exspec))
            err_error(MSG_typedef_exspec, name);

        if (!name[0]) {
            // If the type differs from the base, the declarator added something without naming
            // anything, as in `int *;`, and that is an error. With nothing added, as in `struct
            // S;`, the declaration is complete. A condition must name a variable in either case.
            bool added = type != base;
            if (added || mode == NWC_MODE_condition) {
                // A declarator refused as too deep has been reported.
                if (!(nwc_decl_flags & NWC_DF_refused))
                    err_error(MSG_ident_or_declarator);
                token_skip_to(tok_semi);
            } else if (cpp && sclass != sc_typedef && nwc_is_anonymous_union(base)) {
                s = nwc_anonymous_union(sclass, base);
            }
            // nwc_declarator hands over one reference to the type. Every path from here releases
            // it, and a symbol that uses the type holds a reference of its own.
            typenode_release(type);
            goto hook;
        }
        strcpy(last_name, name);

        if (nwc_decl_flags & (NWC_DF_ctor | NWC_DF_dtor | NWC_DF_invariant)) {
            // A constructor, destructor or invariant takes no written type, must be named through
            // a class and must be a function. The last two also take no parameters.
            bool ok = !(spec & NWC_SPEC_type) && nwc_decl_class && tybasic(type->ty) != ty_array &&
                      (ty_attr_table[tybasic(type->ty)] & TYA_function);
            if (ok && (nwc_decl_flags & (NWC_DF_dtor | NWC_DF_invariant)) && type->params)
                ok = false;
            // A valid constructor gets a pointer to its class as its return type in place of the
            // one the parser supplied.
            if (!ok)
                err_error(MSG_bad_ctor_dtor);
            else if (nwc_decl_flags & NWC_DF_ctor)
                typenode_store(&type->next, msc_pointer_to(nwc_decl_class->type));
        }

        // A null result means there is nothing left to do for this name: an exact repeat, an
        // old-style parameter or a refused declaration. The list goes on with the next declarator.
        s = nwc_declare(nullptr, sclass, type, name);
        if (!s) {
            typenode_release(type);
            goto hook;
        }

        // A redeclaration that was rejected may leave a symbol of the other
        // kind; it gets nothing further.
        if (((ty_attr_table[tybasic(type->ty)] & TYA_function) != 0) != sym_is_function(s)) {
            typenode_release(type);
            goto hook;
        }
        if (sym_is_function(s)) {
            typenode_release(type);
            if (!s->finfo)
                sym_attach_funcinfo(s);
            // nwc_declare enters such a function at the global level, even from inside a body. The
            // alias makes the name visible in the local scope where it was declared.
            if (cpp && sclass == sc_auto && nwc_level >= 2) {
                Symbol *alias = sym_new_overload_alias(s);
                scopestack_add(alias, SCOPE_function | SCOPE_block | SCOPE_statement);
            }
            if (mode == NWC_MODE_condition)
                err_error(MSG_data_def_not_func, name);
            int flags = NWC_FD_allow | (nwc_level >= 2 ? NWC_FD_nested : 0);
            // A nonzero result means that a definition ended the declaration. No comma or
            // semicolon follows a body, so the function returns at once instead of going on to the
            // separator checks.
            if (nwc_function_definition(nwc_decl_class, nwc_decl_oper, flags, sclass, s)) {
                writer_hooks.d.write_declaration(s);
                *defined = true;
                return nullptr;
            }
            goto hook;
        }
        typenode_release(type);

        // C accepts an implicit int at file scope, so `x;` passes there. In C++, and at other
        // levels in C, missing specifiers are reported.
        if (!spec && (cpp || nwc_level != 0))
            err_error(MSG_missing_specifiers, name);
        if (sclass == sc_typedef) {
            if (cpp) {
                if (mode == NWC_MODE_condition)
                    err_error(MSG_bad_sclass, "typedef");
                TypeNode *t = s->type;
                // A typedef lends its name to an unnamed class: after `typedef struct { int a; }
                // P, Q;` the struct is named by P. Clearing the flag makes Q find a named type, so
                // only the first such declarator counts.
                if (nwc_is_struct_type(t) && (t->tag->sinfo->sflags & STR_generated_name)) {
                    t->tag->sinfo->sflags &= ~STR_generated_name;
                    t->tag->sinfo->naming_typedef = s;
                } else if (tybasic(t->ty) == ty_enum && t->tag && t->tag->sclass == sc_enum && t->tag->einfo &&
                           (t->tag->einfo->eflags & EN_anonymous)) {
                    t->tag->einfo->eflags &= ~EN_anonymous;
                    t->tag->einfo->naming_typedef = s;
                }
            }
            goto hook;
        }
        {
            bool overload_only = false;
            // nwc_declare marks a const object declared extern and then defined as sc_public. For
            // `extern const int n; const int n = 5;` that mark must go into the settling in place
            // of sc_global, or the const rule would make n static.
            int from = s->sclass == sc_public ? sc_public : sclass;
            int settled = nwc_settle_sclass(from, s, &overload_only);
            // The settled class is stored only if the symbol still has the class that was settled,
            // or none. A class that nwc_declare deliberately kept from an earlier declaration is
            // not overwritten.
            if (s->sclass == from || s->sclass == sc_none)
                s->sclass = (int8_t)settled;
            if (overload_only)
                goto hook;

            // With a 2-byte int, a single automatic object of more than 30000 bytes draws a
            // warning. Arrays of open size are left out, as they have no size to measure yet.
            if (ty_size_table[ty_int] == 2 && s->sclass == sc_auto && !(s->type->tflags & TF_size_open) &&
                typenode_size(s->type) > 30000)
                err_warning(WARN_large_auto);
            // An imported object is defined elsewhere, so it becomes extern. Only "=" is reported
            // here as an attempt to define it.
            if (s->type->ty & mTYimport) {
                if (token_cur.code == tok_assign)
                    err_error(MSG_dllimport_body);
                else
                    s->sclass = sc_extern;
            }
            // A threshold of 0xFFFF turns this off. Otherwise a large array, or in C++ a large
            // object whose class uses a far `this`, is made far unless a segment was written. An
            // open array counts as large. This must come before init_declaration, which works on
            // the symbol with its final type.
            if (settings.far_threshold != 0xFFFF && (settings.model & MODEL_vcm)) {
                TypeNode *t = s->type;
                bool candidate = tybasic(t->ty) == ty_array ||
                                 (cpp && nwc_is_struct_type(t) && t->tag->sinfo->this_kind == ty_far_ptr);
                if (candidate && !(t->ty & mTYsegments) &&
                    ((t->tflags & TF_size_open) || typenode_size(t) > settings.far_threshold))
                    typenode_set_word(&s->type, t->ty | mTYfar);
            }
            if (nwc_level == 1)
                goto hook;
            if (tybasic(s->type->ty) == ty_void) {
                // After the report the variable becomes an int, so that the initializer code has
                // an object with a size.
                err_error(MSG_void_no_value);
                typenode_store(&s->type, typenode_basic_types[ty_int]);
            }
            init_declaration(s);
            // extern has nothing to emit here, and static and sc_comdef objects are not passed to
            // the hook at this point. Variables inside functions are not file-scope data and are
            // left out too.
            if (nwc_level == 0 && s->sclass != sc_extern && s->sclass != sc_static && s->sclass != sc_comdef)
                out_symbol_hook(s);
            if (nwc_level == 0 && cpp && (s->sclass == sc_global || s->sclass == sc_comdat))
                nwc_enter_c_name(s);
            // A condition holds one variable. The function returns straight away, leaving the
            // following token for the caller, which knows how the condition must close.
            if (mode == NWC_MODE_condition) {
                nwc_declaration_hook(s);
                return expr_make_var(s);
            }
        }

    hook:
        // A condition that failed to declare a variable still yields an expression, the constant
        // 0, so the caller need not handle null.
        if (mode == NWC_MODE_condition) {
            nwc_declaration_hook(s);
            return expr_make_int_const(typenode_basic_types[ty_int], 0);
        }
        nwc_declaration_hook(s);

        if (token_cur.code == tok_comma) {
            token_next();
            continue;
        }
        if (token_cur.code == tok_semi) {
            token_next();
            return nullptr;
        }
        // A name after a finished declarator suggests a forgotten comma: for `int a b;` the
        // message names both a and b. The general message follows in either case.
        if (token_cur.code == tok_ident) {
            err_error(MSG_missing_comma, last_name, token_cur.ident);
            err_error(MSG_eq_semi_comma_expected);
        } else {
            err_error(MSG_eq_semi_comma_expected);
        }
        // Recovery resumes after the next semicolon, so the rest of the faulty declaration is not
        // read as new ones.
        token_skip_to(tok_semi);
        token_next();
        return nullptr;
    }
}

// The result depends on the mode. In condition mode it is the ExprNode pointer, cast to an
// integer. In block mode 0 means that no specifier was found and nothing was declared. Otherwise
// it is 1.
intptr_t nwc_declaration(int mode)
{
    bool cpp = nwc_cplusplus();
    if (token_cur.code == tok_static_assert && mode != NWC_MODE_condition) {
        nwc_static_assert();
        return 1;
    }
    if (mode == NWC_MODE_block && cpp)
        nwc_assert(NWC_IE_block_mode_in_cpp);
    if (mode == NWC_MODE_condition && !cpp)
        nwc_assert(NWC_IE_condition_mode_in_c);
    int sclass = sc_none;
    TypeNode *base = nullptr;
    int spec = nwc_specifier_parse(nullptr, &sclass, &base);
    // In a C block, an absent specifier means that the tokens are no declaration. The base type is
    // still released, and the 0 lets the caller treat them as something else.
    if (mode == NWC_MODE_block && spec == 0) {
        typenode_release(base);
        return 0;
    }
    // A one-declaration linkage specification makes the declaration extern;
    // a typedef stays a typedef.
    if (mode == NWC_MODE_linkage && sclass != sc_typedef)
        sclass = sc_extern;
    bool defined = false;
    ExprNode *condition = nwc_declarators(mode, spec, sclass, base, &defined);
    typenode_release(base);
    if (mode == NWC_MODE_condition)
        return (intptr_t)condition;
    return 1;
}

// ---------------------------------------------------------------------------
// The declarator type check

static bool nwc_is_function_code(uint32_t code)
{
    // Masks the argument, so a full type word with modifiers works as well as a bare code.
    return (ty_attr_table[code & TY_MASK_CODE] & TYA_function) != 0;
}

static bool nwc_is_reference_code(uint32_t code)
{
    return (ty_attr_table[code & TY_MASK_CODE] & TYA_reference) != 0;
}

// The node in the slot, private to the slot: a node others hold too is
// replaced by a copy.
static TypeNode *nwc_own(TypeNode **slot)
{
    TypeNode *t = *slot;
    // Type nodes are shared between types by reference count, so a change in place would alter the
    // other holders' types too. The slot gives up its reference to the shared node and gets a copy
    // with a count of 1.
    if (t->refcount > 1) {
        TypeNode *c = typenode_copy(t);
        c->refcount = 1;
        t->refcount--;
        *slot = c;
        return c;
    }
    return t;
}

static void nwc_set_word(TypeNode *t, TypeNode **slot, uint32_t ty)
{
    if (t->ty == ty)
        return;
    // With a slot the node may be replaced by a copy, so callers must read the slot again
    // afterwards instead of using their old pointer. Without one the node is changed in place,
    // shared or not.
    if (slot)
        t = nwc_own(slot);
    t->ty = ty;
}

// The "-W" bits: far functions exported ("-Wf"), every function loading
// its data segment ("-Wu").
constexpr uint32_t NWC_WIN_export_far = 0x100;
constexpr uint32_t NWC_WIN_loadds = 0x8;

// Function-type families: the near and the far member, 0 where there is
// none.
struct FuncFamily {
    uint32_t near_code;
    uint32_t far_code;
};
// These values index nwc_families, so a new family needs an enumerator before FAM_COUNT and a
// table row at the same position.
enum : int { FAM_c, FAM_pascal, FAM_std, FAM_sys, FAM_d, FAM_interrupt, FAM_far16, FAM_member, FAM_COUNT };
static const FuncFamily nwc_families[FAM_COUNT] = {
    {ty_cfunc, ty_far_cfunc},
    {ty_pascal_func, ty_far_pascal_func},
    {ty_std_func, ty_far_std_func},
    {ty_sys_func, ty_far_sys_func},
    {ty_d_func, 0},
    {0, ty_interrupt_func},
    {0, ty_far16_pascal_func},
    {ty_member_func, 0},
};

// The family of a function type code and whether it is the far member.
static int nwc_family_of(uint32_t code, bool *is_far)
{
    // A code found in no row is reported as the near member of the C family.
    for (int f = 0; f < FAM_COUNT; f++) {
        if (nwc_families[f].near_code == code) {
            *is_far = false;
            return f;
        }
        if (nwc_families[f].far_code == code) {
            *is_far = true;
            return f;
        }
    }
    *is_far = false;
    return FAM_c;
}

// The pointer code that the memory model gives a pointer to the type.
static uint32_t nwc_default_pointer_code(TypeNode *target)
{
    uint32_t code = tybasic(target->ty);
    // A pointer to a function follows the function's own distance: a far function needs a far
    // pointer whatever the data model says. This gives the right answer only once the function's
    // code has been resolved, so the target must be checked first.
    if (nwc_is_function_code(code)) {
        if (code == ty_far16_pascal_func)
            return ty_far16_ptr;
        bool is_far = false;
        nwc_family_of(code, &is_far);
        return is_far ? ty_far_ptr : ty_ptr;
    }
    // A class that fixes the kind of its `this` pointer decides for every pointer to it. The
    // memory model's default is used only when neither rule applies.
    if (code == ty_struct && target->tag && target->tag->sclass == sc_struct && target->tag->sinfo &&
        target->tag->sinfo->this_kind)
        return target->tag->sinfo->this_kind;
    return settings.ptr_type ? settings.ptr_type : (uint32_t)ty_ptr;
}

// Chooses the function type code from the calling-convention and distance
// modifiers and removes them from the type word.
static void nwc_resolve_function(TypeNode *t, TypeNode **slot)
{
    uint32_t word = t->ty;
    uint32_t code = tybasic(word);
    bool default_far = false;
    int family = nwc_family_of(code, &default_far);
    uint32_t cc = word & mTYcallconv;
    bool bad = false;
    int conventions = 0;
    // Counts the conventions written by walking the bits from mTYcdecl up to mTYddecl, so the
    // convention flags must lie next to each other in the type word. Two or more are rejected,
    // except that __interrupt is checked by its own rule.
    for (uint32_t bit = mTYcdecl; bit <= mTYddecl; bit <<= 1)
        if (cc & bit)
            conventions++;
    if (word & mTYinterrupt) {
        // An interrupt function tolerates an added __cdecl but no other convention.
        if (cc & ~mTYcdecl)
            bad = true;
        family = FAM_interrupt;
    } else if ((cc & mTYpascal) && (word & mTYfar16)) {
        if (conventions > 1)
            bad = true;
        family = FAM_far16;
    } else if (conventions > 1) {
        bad = true;
    } else if (cc & mTYcdecl) {
        family = FAM_c;
    } else if (cc & mTYpascal) {
        family = FAM_pascal;
    } else if (cc & mTYstdcall) {
        family = FAM_std;
    } else if (cc & mTYsyscall) {
        family = FAM_sys;
    } else if (cc & mTYddecl) {
        family = FAM_d;
    }
    // Without __near or __far, the distance stays that of the code the function already had. For
    // example, a near C function marked __far __pascal takes family FAM_pascal and its far code,
    // ty_far_pascal_func.
    bool want_far = default_far;
    bool explicit_distance = (word & (mTYnear | mTYfar)) != 0;
    if ((word & mTYnear) && (word & mTYfar))
        bad = true;
    else if (word & mTYnear)
        want_far = false;
    else if (word & mTYfar)
        want_far = true;
    uint32_t new_code = code;
    if (!bad) {
        const FuncFamily &fam = nwc_families[family];
        new_code = want_far ? fam.far_code : fam.near_code;
        // Some families have one member only. When no distance was written, that member is used: a
        // near-by-default __interrupt function gets ty_interrupt_func, which is far. An explicit
        // __near leaves the code at 0 and is reported.
        if (!new_code && !explicit_distance)
            new_code = want_far ? fam.near_code : fam.far_code;
        if (!new_code)
            bad = true;
    }
    if (bad) {
        err_error(MSG_illegal_combination);
        // After an error the old code stays, so the type remains a valid function type.
        new_code = code;
    }
    // A prototype without a fixed parameter count is variadic. Under the Pascal and stdcall
    // conventions the called function removes its arguments, which it cannot do without knowing
    // their number, so these fall back to the C convention at the same distance.
    if ((t->tflags & TF_prototype) && !(t->tflags & TF_fixed)) {
        bool is_far = false;
        int f = nwc_family_of(new_code, &is_far);
        if (f == FAM_pascal || f == FAM_std)
            new_code = is_far ? ty_far_cfunc : ty_cfunc;
    }
    // These modifiers are now expressed by the type code. They must go, or a second check would
    // apply them again and two equal types would differ in their words.
    uint32_t removed = mTYcallconv | mTYinterrupt | mTYnear | mTYfar | mTYfar16;
    word = (word & ~(removed | TY_MASK_CODE)) | new_code;
    bool is_far = (ty_attr_table[new_code] & TYA_far_func) != 0;
    if ((settings.winflags & NWC_WIN_export_far) && is_far)
        word |= mTYexport;
    if (settings.winflags & NWC_WIN_loadds)
        word |= mTYloadds;
    // With 2-byte pointers a near function cannot be called from another module, so exporting one
    // is reported.
    if ((word & mTYexport) && !is_far && ty_size_table[ty_ptr] == 2)
        err_error(MSG_illegal_combination);
    nwc_set_word(t, slot, word);
}

// Types built from typedefs can stack the levels that one declarator may
// add; the walk goes no deeper than this.
static const int nwc_check_depth_max = 10000;

// Checks one level and the levels below it. `slot` is where the node is
// held (null for the outermost node, which the caller holds); `depth`
// counts the levels above.
static void nwc_check_level(TypeNode *t, TypeNode **slot, int depth)
{
    if (depth > nwc_check_depth_max) {
        err_error(MSG_illegal_combination);
        return;
    }
    // The loop steps down through levels that need nothing back from below. Pointers and arrays
    // recurse instead, because their own word depends on the checked level beneath them.
    for (int guard = 0; t && guard < 100000; guard++) {
        uint32_t code = tybasic(t->ty);
        TypeNode **next_slot = &t->next;
        TypeNode *next = t->next;
        switch (code) {
        case ty_ptr:
        case ty_far_ptr:
        case ty_ptr51:
            if (next) {
                uint32_t nc = tybasic(next->ty);
                if (nwc_is_function_code(nc)) {
                    // Modifiers written inside the parentheses of a function pointer describe the
                    // function. For `int (__pascal *p)(int)` the __pascal bit moves from the
                    // pointer node to the function node, and the pointer's kind adds the matching
                    // distance.
                    uint32_t moved = t->ty & (mTYcallconv | mTYinterrupt | mTYloadds);
                    if (code == ty_ptr)
                        moved |= mTYnear;
                    else if (code == ty_far_ptr)
                        moved |= mTYfar;
                    // Copies are made only if the function's word would really change. The pointer
                    // node must be made private before its `next` is replaced, or other holders of
                    // the pointer would see the new function type.
                    if ((next->ty | moved) != next->ty) {
                        t = slot ? nwc_own(slot) : t;
                        next_slot = &t->next;
                        next = nwc_own(next_slot);
                        next->ty |= moved;
                    }
                    nwc_set_word(t, slot, t->ty & ~(mTYcallconv | mTYinterrupt | mTYloadds));
                    t = slot ? *slot : t;
                    next_slot = &t->next;
                    next = t->next;
                } else if (nwc_is_reference_code(nc)) {
                    err_error(MSG_pointer_to_reference);
                    t = slot ? nwc_own(slot) : t;
                    // After the report the reference is replaced by int, so later code does not
                    // meet a pointer to a reference.
                    typenode_store(&t->next, typenode_basic_types[ty_int]);
                    return;
                }
                nwc_check_level(next, next_slot, depth + 1);
                // ty_ptr51 is a pointer whose kind has not been chosen yet. It is settled after
                // the level below, since that check may have turned the function far. A pointer to
                // a function resolved to ty_far_cfunc becomes ty_far_ptr this way.
                if (code == ty_ptr51) {
                    TypeNode *target = t->next;
                    uint32_t pc = nwc_default_pointer_code(target);
                    if (target && tybasic(target->ty) == ty_interrupt_func)
                        pc = ty_far_ptr;
                    nwc_set_word(t, slot, (t->ty & ~TY_MASK_CODE) | pc);
                }
            }
            return;
        case ty_ss_ptr:
            if (next && nwc_is_function_code(next->ty))
                err_error(MSG_illegal_combination);
            else if (next && nwc_is_reference_code(next->ty))
                err_error(MSG_pointer_to_reference);
            break;
        case ty_ref:
        case ty_near_ref:
        case ty_far_ref:
            if (next && tybasic(next->ty) == ty_void) {
                err_error(MSG_void_no_value);
            } else if (next && nwc_is_reference_code(next->ty)) {
                err_error(MSG_reference_to_reference);
                t = slot ? nwc_own(slot) : t;
                typenode_store(&t->next, typenode_new_with_next(ty_ref, typenode_basic_types[ty_int]));
                return;
            }
            break;
        case ty_array:
            // Qualifiers and `static` within array brackets are allowed only on the outermost
            // array of a parameter. A depth above 0 means that this array lies inside another
            // type.
            if (nwc_prototype_depth > 0 && depth > 0 &&
                ((t->ty & (mTYconst | mTYvolatile)) || (t->tflags & TF_static_dim)))
                err_error(MSG_array_qualifiers);
            if (next && (nwc_is_function_code(next->ty) || nwc_is_reference_code(next->ty) ||
                         tybasic(next->ty) == ty_void))
                err_error(MSG_array_of_functions);
            // The elements are checked first so that their segment bits are final, and then they
            // are lifted to the array: the object as a whole lies where its elements do. With
            // nested arrays the bits climb one level per return.
            if (next) {
                nwc_check_level(next, next_slot, depth + 1);
                next = t->next;
                nwc_set_word(t, slot, t->ty | (next->ty & mTYsegments));
                t = slot ? *slot : t;
            }
            // With a 2-byte int an array must fit in a segment. If the size check objects, the
            // dimension becomes 1, so that later size calculations stay in range.
            if (ty_size_table[ty_int] == 2 && !(t->tflags & (TF_size_open | TF_vla)) &&
                msc_check_size_64k(typenode_size(t))) {
                if (slot)
                    typenode_set_dim(slot, 1);
                else
                    t->dim = 1;
            }
            return;
        case ty_memptr:
            if (next && nwc_is_function_code(next->ty)) {
                // The member pointer's modifiers go to the function.
                uint32_t moved = t->ty & (mTYcallconv | mTYinterrupt | mTYloadds | mTYnear | mTYfar);
                if (slot)
                    t = nwc_own(slot);
                t->ty &= ~moved;
                TypeNode *f = nwc_own(&t->next);
                f->ty |= moved;
                uint32_t fc = tybasic(f->ty);
                // A function reached through a member pointer uses the member convention unless
                // one was written: ty_member_func with 4-byte pointers, __pascal otherwise. The
                // loop then goes on to the function node, where nwc_resolve_function turns the
                // bits into a code.
                if (!(f->ty & mTYcallconv) && fc != ty_std_func && fc != ty_far_std_func) {
                    if (ty_size_table[ty_ptr] == 4)
                        f->ty = (f->ty & ~TY_MASK_CODE) | ty_member_func;
                    else
                        f->ty |= mTYpascal;
                }
                next_slot = &t->next;
                next = t->next;
            }
            break;
        default:
            if (nwc_is_function_code(code)) {
                // The return type is judged before the function node is resolved: arrays,
                // functions and, in C++, abstract classes cannot be returned. The loop then checks
                // the return type itself as the next level.
                if (next) {
                    uint32_t rc = tybasic(next->ty);
                    bool abstract = nwc_cplusplus() && nwc_is_struct_type(next) &&
                                    (next->tag->sinfo->sflags & STR_abstract);
                    if (rc == ty_array || nwc_is_function_code(rc) || abstract)
                        err_error(MSG_bad_return_type);
                }
                nwc_resolve_function(t, slot);
                t = slot ? *slot : t;
                next_slot = &t->next;
                next = t->next;
                break;
            }
            return;
        }
        // The slot must be the `next` field of the current node, not of a shared one it was copied
        // from. This is why the cases above refresh next_slot after a node may have been replaced.
        slot = next_slot;
        t = next;
        depth++;
    }
}

void nwc_type_check(TypeNode *type)
{
    // The null slot means that the outermost node is written in place even when it is shared. A
    // caller for whom that matters makes it private first, as nwc_pragma_type does.
    nwc_check_level(type, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Declaring names

// The loose comparison of a redeclaration: old-style against prototype,
// open against fixed array dimensions, near against far.
static bool nwc_types_loosely_equal(TypeNode *a, TypeNode *b)
{
    return exp_type_match(a, b, TM_inner | TM_ignore_far) != 0;
}

// The same type exactly, array dimensions included.
static bool nwc_types_exactly_equal(TypeNode *a, TypeNode *b)
{
    if (!exp_type_match(a, b, TM_exact))
        return false;
    // The matcher's result is not enough for arrays, so the dimensions are compared level by
    // level. `int a[];` and `int a[10];` differ here, which lets the second declaration supply the
    // size.
    for (; a && b; a = a->next, b = b->next)
        if (tybasic(a->ty) == ty_array &&
            (a->dim != b->dim || (a->tflags & TF_size_open) != (b->tflags & TF_size_open)))
            return false;
    return true;
}

static bool nwc_has_default(Param *p)
{
    return p->default_expr || p->default_tokens || p->default_type;
}

// Makes both parameter lists carry the union of the defaults. After `f(int a, int b = 2)` a
// redeclaration `f(int a = 1, int b)` is accepted: the old list gets a copy of 1, the new one a
// copy of 2, and neither parameter counts as missing a default.
void nwc_merge_default_args(Param *np, Param *op)
{
    bool seen = false;
    for (; np && op; np = np->next, op = op->next) {
        bool nd = nwc_has_default(np), od = nwc_has_default(op);
        if (nd && od) {
            err_error(MSG_default_redefined, np->name ? np->name : "");
        } else if (od) {
            if (op->default_expr)
                np->default_expr = expr_copy_tree(op->default_expr);
            if (op->default_type)
                typenode_store(&np->default_type, op->default_type);
            // The old list's saved tokens move: the old type is replaced.
            np->default_tokens = op->default_tokens;
            op->default_tokens = nullptr;
        } else if (nd) {
            if (np->default_expr)
                op->default_expr = expr_copy_tree(np->default_expr);
            if (np->default_type)
                typenode_store(&op->default_type, np->default_type);
        }
        // A parameter without a default in either list, after one with a default, is an error.
        // Resetting the flag keeps the parameters directly after it from repeating the message.
        if (nd || od)
            seen = true;
        else if (seen) {
            err_error(MSG_trailing_defaults);
            seen = false;
        }
    }
}

void nwc_check_trailing_defaults(Param *p)
{
    bool seen = false;
    for (; p; p = p->next) {
        if (nwc_has_default(p))
            seen = true;
        else if (seen) {
            err_error(MSG_trailing_defaults);
            // The first gap ends the check, so one list gives at most one message.
            return;
        }
    }
}

void nwc_check_redeclared(Symbol *s, TypeNode *new_type, TypeNode *old_type)
{
    if (!nwc_types_loosely_equal(new_type, old_type))
        err_redeclared(new_type, old_type, s);
}

static const uint32_t NWC_ORDINARY_LEVELS =
    SCOPE_global | SCOPE_function | SCOPE_block | SCOPE_statement | SCOPE_namespace;

// An old-style parameter declaration: its type goes into the pending
// identifier list.
static void nwc_declare_kr_param(TypeNode *type, const char *name)
{
    // The identifier list was read with the declarator and its entries have no type yet. A null
    // type therefore marks a parameter not yet declared, and a non-null one a duplicate.
    Param *p = paramlist_find(nwc_kr_params, name);
    if (!p) {
        err_error(MSG_not_in_param_list, name);
        return;
    }
    if (p->type) {
        err_error(MSG_already_defined, name);
        return;
    }
    TypeNode *t = type;
    // The parameter keeps its own reference, since the caller releases the type it passed in.
    t->refcount++;
    if (nwc_cplusplus())
        msc_check_abstract(t);
    uint32_t code = tybasic(t->ty);
    if (code == ty_void) {
        err_error(MSG_void_no_value);
        typenode_store(&t, typenode_basic_types[ty_int]);
    } else if (nwc_is_function_code(code)) {
        TypeNode *ptr = msc_pointer_to(t);
        ptr->refcount++;
        typenode_release(t);
        t = ptr;
    } else if (code == ty_array) {
        t = msc_array_decay(t);
    }
    p->type = t;
}

static Symbol *nwc_new_symbol(int sclass, TypeNode *type, const char *name, bool is_func)
{
    bool cpp = nwc_cplusplus();
    if (cpp && is_func)
        nwc_check_trailing_defaults(type->params);
    Symbol *s = sym_create(name, sclass, type);
    // Functions, and in C extern objects, are entered at the global or namespace level even when
    // declared inside a body, so that other functions see the same symbol. An extern function in
    // C++ goes to the innermost ordinary level instead.
    bool global_level = (!cpp && sclass == sc_extern) ||
                        (is_func && sclass != sc_typedef && !(cpp && sclass == sc_extern));
    scopestack_add(s, global_level ? (SCOPE_global | SCOPE_namespace) : NWC_ORDINARY_LEVELS);
    // Variables whose storage class lives on the stack record the function that owns them.
    if (sclass_attributes[(uint8_t)sclass] & SCA_stack)
        s->scope = sym_current_function;
    if (cpp && sclass != sc_typedef)
        msc_check_abstract(type);
    return s;
}

// The function code that a member function of code `code` takes when the
// member calling convention applies to it (the same mapping as the
// member-function checks of a declared function make).
static uint32_t nwc_member_convention(uint32_t code)
{
    // With 4-byte pointers ty_cfunc, ty_pascal_func and ty_std_func map to ty_member_func. With
    // smaller ones ty_cfunc becomes ty_pascal_func. ty_far_cfunc becomes ty_far_pascal_func in
    // both cases, and other codes are returned unchanged.
    bool ptr4 = ty_size_table[ty_ptr] == 4;
    if (code == ty_cfunc)
        return ptr4 ? ty_member_func : ty_pascal_func;
    if (code == ty_far_cfunc)
        return ty_far_pascal_func;
    if ((code == ty_pascal_func || code == ty_std_func) && ptr4)
        return ty_member_func;
    return code;
}

// A member function named through its class: the members declared in the
// class already carry the member calling convention, which the
// declarator's type gets only once it is declared; the search is repeated
// with that convention.
static Symbol *nwc_find_member_overload(TypeNode *type, Param *template_context, Symbol *old, int mode)
{
    uint32_t code = tybasic(type->ty);
    uint32_t member = nwc_member_convention(code);
    // There is no second form to look for if the code maps to itself, if a convention was written,
    // or if the function is variadic and so keeps the C convention. Null sends the caller to the
    // ordinary search.
    if (member == code || (type->ty & mTYcallconv) ||
        ((type->tflags & TF_prototype) && !(type->tflags & TF_fixed)))
        return nullptr;
    TypeNode *t = type;
    t->refcount++;
    typenode_set_word(&t, (t->ty & ~TY_MASK_CODE) | member);
    Symbol *found = cpp_find_overload_by_type(t, template_context, old, mode);
    typenode_release(t);
    if (found && found->type && tybasic(found->type->ty) != member)
        return nullptr;   // a static member keeps the declared convention
    return found;
}

// A new overload of the function `old` for the new type.
static Symbol *nwc_new_overload(Symbol *old, int sclass, TypeNode *type, const char *name)
{
    if (type->mangle != mangle_cpp) {
        // Only the first existing overload with a linkage other than C++ is compared. Such names
        // carry no parameter types, so a second signature would clash at link time, and a type
        // that does not match is reported.
        for (Symbol *f = old; f; f = f->finfo ? f->finfo->next_overload : nullptr)
            if (f->type && f->type->mangle != mangle_cpp) {
                if (!nwc_types_loosely_equal(type, f->type))
                    err_redeclared(type, f->type, f);
                break;
            }
    }
    Symbol *n = sym_create(name, sclass, type);
    // The new function goes to the end of the chain. The head stays the symbol that the scope
    // lookup returns and from which the other overloads are reached.
    Symbol *last = old;
    while (last->finfo && last->finfo->next_overload)
        last = last->finfo->next_overload;
    if (!last->finfo)
        sym_attach_funcinfo(last);
    last->finfo->next_overload = n;
    n->finfo->fflags |= FF_overload_later;
    n->scope = nwc_decl_class ? nwc_decl_class : scopestack_namespace_root();
    // A definition such as `void C::f(double)` that matches no declared member is reported, yet
    // the overload is still made so that its body can be parsed.
    if (nwc_decl_class)
        err_not_member(nullptr, nwc_decl_class, name);
    if (nwc_cplusplus())
        nwc_check_trailing_defaults(type->params);
    return n;
}

// Finds the entity that the name already stands for, or makes a new symbol. The result is the
// symbol the caller goes on with; null means there is nothing more to do, after an error as well
// as after an exact repeat. The caller keeps its own reference to `type`. An earlier symbol is
// updated in place, so pointers to it stay valid.
Symbol *nwc_declare(Param *template_context, int sclass, TypeNode *type, char *name)
{
    bool cpp = nwc_cplusplus();
    bool is_func = nwc_is_function_code(type->ty);
    Symbol *old = nullptr;
    bool qualified = false;
    if (cpp) {
        if (sclass == sc_reserved27)
            sclass = sc_extern;
        if (nwc_decl_class) {
            // A template instance may not have its members yet, and the member search below needs
            // them.
            template_complete_class(nwc_decl_class);
            old = cpp_find_member(nwc_decl_class, name, 0);
            if (old)
                qualified = true;
            else
                err_not_member(nullptr, nwc_decl_class, name);
        } else if (nwc_decl_namespace) {
            old = nspace_lookup_member(name, nwc_decl_namespace);
            if (old)
                qualified = true;
            else
                err_error(MSG_not_namespace_member, name, nwc_decl_namespace->name);
        } else {
            uint32_t code = tybasic(type->ty);
            Symbol *tag = (code == ty_struct || code == ty_enum) ? type->tag : nullptr;
            // `typedef struct S S;` in the scope of the tag adds nothing in C++, where the tag is
            // already a type name, so it declares no symbol.
            if (sclass == sc_typedef && tag && strcmp(tag->name, name) == 0 &&
                tag->scope == scopestack_namespace_root())
                return nullptr;
            if (name[0] == '?' && name[1] == 'B' && !is_func)
                err_error(MSG_operator_not_function);
            if (scopestack_lookup(name, SCOPE_template_params))
                err_error(MSG_template_param_redecl, name);
        }
    }
    // An unqualified name can refer to an earlier entity only at file scope, with extern, or as a
    // function. An ordinary local variable skips the search, so it makes a new symbol and hides
    // the outer name.
    if (!qualified && (nwc_level == 0 || sclass == sc_extern || (is_func && sclass != sc_typedef))) {
        uint32_t mask = SCOPE_global | SCOPE_namespace;
        if (sclass == sc_funcalias || (cpp && is_func && sclass == sc_extern))
            mask |= SCOPE_function;
        ScopeLevel *l = scopestack_find_level(mask);
        if (l && l->root)
            old = l->lookup(name, l->root);
    }
    if (old && cpp) {
        if (old->sclass == sc_field || old->sclass == sc_member) {
            err_error(MSG_no_class_instance, old->scope ? old->scope->name : "", name);
            old = nullptr;
        } else if (old->sclass == sc_struct || old->sclass == sc_enum) {
            // A class or enum tag does not block an object or function of the same name: after
            // `struct S { };` the declaration `int S;` makes a separate symbol.
            old = nullptr;
        } else if (old->sclass == sc_namespace || old->sclass == sc_template ||
                   (old->sclass == sc_alias && old->alias_target && old->alias_target->sclass == sc_namespace)) {
            // A namespace, a namespace alias or a class template is neither
            // object nor function: the declaration is reported and declares
            // nothing, and the entity stays what it is (a namespace's scope
            // may be open on the stack).
            if (old->type)
                err_redeclared(type, old->type, old);
            else
                err_error(MSG_previously_declared, name);
            return nullptr;
        }
    }
    if (!old) {
        // At level 1 a name that is not a typedef is an old-style parameter. Its type goes into
        // the identifier list and no symbol is made yet.
        if (nwc_level == 1 && sclass != sc_typedef) {
            nwc_declare_kr_param(type, name);
            return nullptr;
        }
        return nwc_new_symbol(sclass, type, name, is_func);
    }

    // A redeclaration.
    TypeNode *told = old->type;
    if (!told) {
        // A namespace, template or other name without a type.
        err_error(MSG_previously_declared, name);
        return nullptr;
    }
    // An enumerator, or a typedef against an object or function, never
    // names the same entity again.
    if (old->sclass == sc_const || (old->sclass == sc_typedef) != (sclass == sc_typedef)) {
        err_redeclared(type, told, old);
        return nullptr;
    }
    bool member_convention = false;
    if (cpp && is_func && nwc_is_function_code(told->ty)) {
        // In C++ an empty parameter list means no parameters. `C::f()` is therefore marked as a
        // fixed prototype before the overload search compares it with the class's declaration.
        if (nwc_decl_class && !(type->tflags & TF_prototype))
            type->tflags |= TF_prototype | TF_fixed;
        // The name was introduced by a bare `overload f;` and has no real type. The first true
        // declaration supplies it.
        if (old->sclass == sc_overload) {
            typenode_store(&old->type, type);
            return old;
        }
        int mode = sclass == sc_typedef ? 0 : sclass == sc_functempl ? 3 : 1;
        // The signature test does not look at the calling convention, so
        // a member named through its class is first sought with the member
        // convention its declaration in the class carries.
        Symbol *found = nullptr;
        if (qualified && nwc_decl_class) {
            found = nwc_find_member_overload(type, template_context, old, mode);
            member_convention = found != nullptr;
        }
        if (!found)
            found = cpp_find_overload_by_type(type, template_context, old, mode);
        if (!found)
            return nwc_new_overload(old, sclass, type, name);
        if (found->sclass == sc_funcalias) {
            err_error(MSG_already_defined, name);
            return nullptr;
        }
        // From here on the redeclaration concerns the matching overload, not the head of the chain
        // that the name lookup found.
        old = found;
        told = old->type;
    }

    // Collects in `nt` what the earlier declaration said and this one left out: member convention,
    // segment and a linkage other than C++. After `extern "C" int f(int);` a plain `int f(int x) {
    // ... }` keeps C linkage this way. The extra reference is released on every path below.
    TypeNode *nt = type;
    nt->refcount++;
    if (member_convention)
        typenode_set_word(&nt, (nt->ty & ~TY_MASK_CODE) | nwc_member_convention(tybasic(nt->ty)));
    if (!(nt->ty & mTYsegments) && (told->ty & mTYsegments))
        typenode_set_word(&nt, nt->ty | (told->ty & mTYsegments));
    if (nt->mangle == mangle_cpp && told->mangle != mangle_cpp)
        typenode_set_mangling(&nt, told->mangle);
    // A second definition keeps the first one's type: its initializer is
    // read and dropped (init_variable).
    bool redefinition = false;
    if (nwc_initializer_follows()) {
        if (old->flags & SFL_defined) {
            err_error(MSG_already_defined, cpp_pretty_name(old));
            redefinition = !is_func;
        }
    } else {
        // A function keeps its internal linkage when redeclared without
        // static; an object may not lose it.
        if (old->sclass == sc_static && sclass == sc_global && !is_func) {
            err_error(MSG_already_defined, cpp_pretty_name(old));
            typenode_release(nt);
            return nullptr;
        }
        int oc = old->sclass;
        // A repeat such as a second `extern int x;` changes nothing, so null is returned and the
        // symbol is not processed or written again. An array whose size has become known fails the
        // exact comparison and goes on to be merged.
        bool settled = oc == sc_static || oc == sc_global || oc == sc_comdat || oc == sc_comdef;
        // A function whose body follows is always returned: the body
        // compiler defines it, or reports that it is already defined.
        if ((settled || sclass == sc_extern) && !(is_func && nwc_body_follows()) &&
            nwc_types_exactly_equal(nt, told)) {
            typenode_release(nt);
            return nullptr;
        }
    }
    if (redefinition) {
        ;
    } else if (nwc_types_loosely_equal(nt, told)) {
        // The parameter lists are merged before the new type replaces the old one. The new list
        // must hold the earlier defaults by then, or they would be lost with the old type.
        if (cpp && is_func)
            nwc_merge_default_args(nt->params, told->params);
        if (told->ty & (mTYexport | mTYimport))
            typenode_set_word(&nt, nt->ty | (told->ty & (mTYexport | mTYimport)));
        typenode_store(&old->type, nt);
    } else {
        // A conflicting redeclaration leaves the old type in place. If the old object is of class
        // type, the new declaration goes to a separate symbol with a made-up name such as _u0, so
        // that its initializer is not applied to the class object.
        err_redeclared(nt, told, old);
        if (nwc_is_struct_type(told)) {
            char replacement[32];
            snprintf(replacement, sizeof replacement, "_u%u", nwc_replacement_counter++);
            Symbol *s = nwc_new_symbol(sclass, nt, replacement, is_func);
            typenode_release(nt);
            return s;
        }
        if (nt->ty & (mTYexport | mTYimport))
            typenode_set_word(&old->type, told->ty | (nt->ty & (mTYexport | mTYimport)));
    }
    typenode_release(nt);

    int oc = old->sclass;
    // The earlier class wins in some cases. A C++ function declared inline stays inline, and a
    // static function stays static when later declared without the word. A const object first
    // declared extern becomes sc_public, the mark that keeps nwc_settle_sclass from making it
    // static. Otherwise the new class is taken.
    if (cpp && is_func && (oc == sc_inline || oc == sc_sinline) && sclass != sc_inline && sclass != sc_sinline)
        ;
    else if (cpp && (old->type->ty & mTYconst) && (oc == sc_extern || oc == sc_comdef) && sclass == sc_global)
        old->sclass = is_func ? sc_global : sc_public;
    else if (is_func && oc == sc_static && sclass == sc_global)
        ;
    else
        old->sclass = (int8_t)sclass;
    return old;
}

Symbol *nwc_anonymous_union(int sclass, TypeNode *union_type)
{
    StructInfo *si = union_type->tag->sinfo;
    // A union without members brings no names into the scope, so no variable is made for it.
    if (!si->members)
        return nullptr;
    Symbol *first = (Symbol *)si->members->data;
    size_t n = strlen(first->name);
    // Seven more bytes than the member's name: six for the prefix and one for the terminating
    // zero. A union whose first member is `x` becomes "_anon_x".
    char *name = (char *)mem_alloc_bytes(n + 7);
    memcpy(name, "_anon_", 6);
    memcpy(name + 6, first->name, n + 1);
    if (settings.ansi && (sclass == sc_extern || sclass == sc_global))
        err_error(MSG_global_anon_union);
    Symbol *v = sym_create(name, sclass, union_type);
    mem_release(name);
    typenode_set_mangling(&v->type, mangle_c);
    uint32_t mask = sclass == sc_extern ? (SCOPE_global | SCOPE_namespace) : NWC_ORDINARY_LEVELS;
    ScopeLevel *level = scopestack_find_level(mask);
    if (!level)
        nwc_assert(NWC_IE_anonymous_union_level);
    scopestack_add_to_level(v, level);
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        Symbol *a = sym_create(m->name, sc_anon, m->type);
        a->offset = m->offset;
        a->scope = v;
        scopestack_add_to_level(a, level);
    }
    init_declaration(v);
    if (nwc_level == 0 && v->sclass != sc_extern && v->sclass != sc_comdef)
        out_symbol_hook(v);
    return v;
}

void nwc_pragma_type(uint32_t modifiers, int kind, const char *name)
{
    ScopeLevel *g = scopestack_find_level(SCOPE_global);
    Symbol *s = g && g->root ? g->lookup(name, g->root) : nullptr;
    if (s && s->type) {
        typenode_set_word(&s->type, s->type->ty | modifiers);
        typenode_set_mangling(&s->type, (uint8_t)kind);
        TypeNode *t = s->type;
        // The type check writes the outermost node in place, so the symbol gets a private copy
        // first and other symbols of the same type keep theirs unchanged.
        t = nwc_own(&s->type);
        nwc_type_check(t);
        return;
    }
    Symbol *p = sym_tree_find(name, nwc_linkage_pragmas);
    if (!p) {
        p = sym_alloc(name);
        sym_tree_insert(&nwc_linkage_pragmas, p);
    }
    // This record is no real object. The offset field holds the type modifiers and the location
    // field the linkage kind, so they must be read back only for class sc_linkage.
    p->sclass = sc_linkage;
    p->offset = modifiers;
    p->location = (uint8_t)kind;
}

// ---------------------------------------------------------------------------
// Function definitions

static bool nwc_win32()
{
    return (settings.flags2 & CFG2_win32) != 0;
}

// The linkage kind of a function type code (C, Pascal, stdcall, syscall).
static uint8_t nwc_mangle_of_code(uint32_t code)
{
    bool is_far = false;
    // Works on the family, so near and far variants give the same linkage. Families not listed,
    // the member and interrupt ones among them, use C linkage.
    switch (nwc_family_of(code, &is_far)) {
    case FAM_pascal:
    case FAM_far16:
        return mangle_pascal;
    case FAM_std:
        return mangle_stdcall;
    case FAM_sys:
        return mangle_syscall;
    default:
        return mangle_c;
    }
}

// Replaces the function code of the symbol's type, keeping the modifiers.
static void nwc_set_function_code(Symbol *s, uint32_t code)
{
    typenode_set_word(&s->type, (s->type->ty & ~TY_MASK_CODE) | code);
}

// The program's entry points and the names with fixed linkage.
static void nwc_entry_points(Symbol *s, int sclass)
{
    const char *n = s->name;
    bool win32 = nwc_win32();
    bool entry = false;
    if (strcmp(n, "main") == 0 || (win32 && strcmp(n, "wmain") == 0)) {
        entry = true;
        s->finfo->fflags2 |= FF2_entry_point;
        // The start-up code calls main by a fixed convention and name. Both the function code and
        // the mangling are therefore forced, whatever was written.
        nwc_set_function_code(s, tybasic(typenode_default_func->ty));
        typenode_set_mangling(&s->type, mangle_c);
    } else if (strcmp(n, "WinMain") == 0 || (win32 && strcmp(n, "wWinMain") == 0)) {
        entry = true;
        // For Win32 only the linkage name is changed and the convention stays as declared.
        // Otherwise the function also takes the default Pascal code.
        if (win32) {
            typenode_set_mangling(&s->type, mangle_stdcall);
        } else {
            nwc_set_function_code(s, tybasic(typenode_pascal_func->ty));
            typenode_set_mangling(&s->type, mangle_pascal);
        }
    } else if (!win32 && strcmp(n, "LibMain") == 0) {
        entry = true;
        nwc_set_function_code(s, ty_size_table[ty_ptr] == 4 ? ty_pascal_func : ty_far_pascal_func);
        typenode_set_mangling(&s->type, mangle_pascal);
    } else if (win32 && strcmp(n, "DllMain") == 0 && s->type->mangle == mangle_cpp) {
        entry = true;
        typenode_set_mangling(&s->type, nwc_mangle_of_code(tybasic(s->type->ty)));
    }
    if (!entry)
        return;
    bool is_static = sclass == sc_static;
    bool is_inline = sclass == sc_inline || sclass == sc_sinline || sclass == sc_einline;
    // An entry point has to be visible to the start-up code, so internal linkage or inline is
    // reported. The remaining names have already returned above.
    if (!is_static && !is_inline)
        return;
    if (nwc_cplusplus())
        err_error(MSG_entry_static_inline);
    else
        err_error(MSG_bad_sclass, is_static ? "static" : "__inline");
}

static int nwc_param_count(TypeNode *t)
{
    return t ? paramlist_length(t->params) : 0;
}

// The class tag of a type, after one level of reference.
static Symbol *nwc_class_of(TypeNode *t, bool enums)
{
    if (!t)
        return nullptr;
    // Operators usually take their operands by reference, so `const C &` counts as the class C.
    if (nwc_is_reference_code(t->ty))
        t = t->next;
    if (!t)
        return nullptr;
    uint32_t code = tybasic(t->ty);
    if (code == ty_struct || (enums && code == ty_enum))
        return t->tag;
    return nullptr;
}

// The expression operator of an operator token, with the unary and prefix
// forms chosen by the parameter count.
static uint8_t nwc_operator_code(int tok, int params, const char *name)
{
    // new and delete are recognized by name before the token is looked at, since the token alone
    // does not tell the plain form from the array form.
    if (strcmp(name, "?2") == 0)
        return op_new;
    if (strcmp(name, "?_P") == 0)
        return op_new_array;
    if (strcmp(name, "?3") == 0)
        return op_delete;
    if (strcmp(name, "?_Q") == 0)
        return op_delete_array;
    switch (tok) {
    // `params` includes the implicit object. A member `operator-()` has 0 + 1 = 1 and is op_neg,
    // while a member `operator-(C)` has 1 + 1 = 2 and is op_sub. For ++ and --, 1 means prefix and
    // 2 postfix.
    case tok_plus: return params == 1 ? op_uplus : op_add;
    case tok_minus: return params == 1 ? op_neg : op_sub;
    case tok_star: return params == 1 ? op_ind : op_mul;
    case tok_and: return params == 1 ? op_addr : op_and;
    case tok_plpl: return params == 1 ? op_preinc : op_postinc;
    case tok_minmin: return params == 1 ? op_predec : op_postdec;
    case tok_div: return op_div;
    case tok_mod: return op_mod;
    case tok_xor: return op_xor;
    case tok_or: return op_or;
    case tok_tilde: return op_com;
    case tok_not: return op_not;
    case tok_assign: return op_eq;
    case tok_lt: return op_lt;
    case tok_gt: return op_gt;
    case tok_le: return op_le;
    case tok_ge: return op_ge;
    case tok_eqeq: return op_eqeq;
    case tok_ne: return op_ne;
    case tok_andand: return op_andand;
    case tok_oror: return op_oror;
    case tok_shl: return op_shl;
    case tok_shr: return op_shr;
    case tok_comma: return op_comma;
    case tok_addass: return op_addass;
    case tok_minass: return op_minass;
    case tok_mulass: return op_mulass;
    case tok_divass: return op_divass;
    case tok_modass: return op_modass;
    case tok_shlass: return op_shlass;
    case tok_shrass: return op_shrass;
    case tok_andass: return op_andass;
    case tok_xorass: return op_xorass;
    case tok_orass: return op_orass;
    case tok_lpar: return op_call;
    case tok_lbracket: return op_index;
    case tok_arrow: return op_arrow;
    case tok_arrowstar: return op_arrow_star;
    default: return op_none;
    }
}

static bool nwc_unary_only(int tok)
{
    return tok == tok_tilde || tok == tok_not;
}

static bool nwc_unary_or_binary(int tok)
{
    return tok == tok_plus || tok == tok_minus || tok == tok_star || tok == tok_and || tok == tok_plpl ||
           tok == tok_minmin;
}

// The checks of an operator function and its listing.
static void nwc_operator_function(Symbol *s, Symbol *cls, int oper)
{
    FuncInfo *fi = s->finfo;
    TypeNode *t = s->type;
    bool member = cls != nullptr;
    bool is_static = (fi->fflags & FF_static_member) != 0;
    // Counts the object a non-static member is called on, so members and free functions can be
    // tested against the same numbers below.
    int params = nwc_param_count(t) + (member && !is_static ? 1 : 0);
    const char *name = s->name;
    if (name[0] == '?' && name[1] == 'B') {
        // Conversion functions are handled completely here and get neither an operator code nor
        // the FF_operator flag. The list check keeps a redeclaration from entering the function
        // twice.
        fi->fflags |= FF_conversion;
        if (!member)
            err_error(MSG_conversion_not_member);
        if (nwc_param_count(t))
            err_error(MSG_operator_params, "0");
        if (member && cls->sinfo && !list_find_item(s, cls->sinfo->conversion_fns))
            list_add_last(s, &cls->sinfo->conversion_fns);
        return;
    }
    bool is_new = strcmp(name, "?2") == 0 || strcmp(name, "?_P") == 0;
    bool is_delete = strcmp(name, "?3") == 0 || strcmp(name, "?_Q") == 0;
    bool array_form = strcmp(name, "?_P") == 0 || strcmp(name, "?_Q") == 0;
    if (is_new || is_delete) {
        // new and delete are static members even without the word, since they run while no object
        // exists. Setting the flag here also keeps nwc_cpp_function_checks from giving them the
        // member calling convention.
        fi->fflags |= FF_static_member;
        TypeNode *first = t->params ? t->params->type : nullptr;
        TypeNode *ret = t->next;
        if (is_new) {
            // operator new must return void * and take an unsigned int, the size, as its first
            // parameter. Further parameters are not checked, which leaves room for placement
            // forms.
            bool ok = ret && (ty_attr_table[tybasic(ret->ty)] & TYA_pointer) && ret->next && tybasic(ret->next->ty) == ty_void &&
                      first && tybasic(first->ty) == ty_uint;
            if (!ok)
                err_error(MSG_operator_new_type, array_form ? "[]" : "");
        } else {
            bool ok = ret && tybasic(ret->ty) == ty_void && first && (ty_attr_table[tybasic(first->ty)] & TYA_pointer) &&
                      first->next && tybasic(first->next->ty) == ty_void;
            if (!ok)
                err_error(MSG_operator_delete_type, array_form ? "[]" : "");
        }
        if (fi->fflags & FF_virtual)
            err_error(MSG_static_virtual, name);
    } else if (oper == tok_lpar || oper == tok_lbracket || oper == tok_arrow) {
        // Call, subscript and arrow must be non-static members. With the object counted, a
        // subscript has 2 parameters and an arrow 1; a call may have any number.
        if (!member || is_static)
            err_error(MSG_operator_non_static);
        else if ((oper == tok_lbracket && params != 2) || (oper == tok_arrow && params != 1))
            err_error(MSG_operator_params, "1");
    } else if ((oper == tok_plpl || oper == tok_minmin) && params == 2) {
        // The extra int that marks the postfix form is the first written parameter of a member,
        // but the second of a free function, whose first is the operand.
        Param *second = member ? (t->params) : (t->params ? t->params->next : nullptr);
        if (!second || !second->type || tybasic(second->type->ty) != ty_int)
            err_error(MSG_postfix_int);
    } else if (nwc_unary_only(oper) ? params != 1 : nwc_unary_or_binary(oper) ? (params != 1 && params != 2)
                                                                               : params != 2) {
        err_error(MSG_operator_params, "1");
    }
    // A free operator must take a class operand, or an enum with CFG4_opt_Av, so that the meaning
    // of operators on built-in types cannot be changed. Thunks are exempt, as they only copy the
    // type of their target.
    if ((!member || is_static) && !is_new && !is_delete && !(fi->thunk)) {
        bool enums = (settings.flags4 & CFG4_opt_Av) != 0;
        bool found = false;
        for (Param *p = t->params; p; p = p->next)
            if (nwc_class_of(p->type, enums))
                found = true;
        if (!found)
            err_error(MSG_operator_class_param);
    }
    fi->fflags |= FF_operator | FF_member | FF_cpp_linkage;
    fi->oper = nwc_operator_code(oper, params, name);
    // Members are listed with their class and free functions in the general operator registry.
    // Both tables must know the function for operator expressions to find it.
    if (member && cls->sinfo) {
        if (!list_find_item(s, cls->sinfo->operator_fns))
            list_add_last(s, &cls->sinfo->operator_fns);
    } else if (!member) {
        cpp_operator_register(s);
    }
}

// The C++ checks of a function declaration before what follows it.
static void nwc_cpp_function_checks(Symbol *s, Symbol *qual_class, int oper, int sclass)
{
    FuncInfo *fi = s->finfo;
    if (!fi)
        nwc_assert(NWC_IE_function_no_finfo);
    // The class comes from the qualifier or the class being parsed, but the symbol's own scope
    // wins over both when it is a class.
    Symbol *cls = qual_class ? qual_class : sym_current_class;
    if (s->scope && s->scope->sclass == sc_struct)
        cls = s->scope;
    if ((nwc_decl_flags & NWC_DF_exspec) || (s->type->tflags & TF_nothrow))
        fi->fflags2 |= FF2_cpp_eh;
    if (cls) {
        // Exporting a class exports its member functions, so the bit is added to each one as it is
        // declared.
        if (cls->sinfo && (cls->sinfo->sflags & STR_export))
            typenode_set_word(&s->type, s->type->ty | mTYexport);
        fi->fflags |= FF_member;
        fi->member_of = cls;
    }
    // Uses the word saved by nwc_declarator, because the convention bits are no longer present in
    // the checked type. The flag protects a written convention from the member rule at the end.
    if (nwc_decl_modifiers & mTYcallconv)
        fi->fflags |= FF_explicit_conv;
    if (!(fi->fflags & FF_declared_cpp) && s->type->mangle == mangle_cpp)
        fi->fflags |= FF_member | FF_cpp_linkage;
    fi->fflags |= FF_declared_cpp;
    // A trailing const or volatile qualifies the object a member is called on. A free function or
    // static member has none, so it is reported; typedefs of such function types are allowed.
    if ((s->type->ty & (mTYconst | mTYvolatile)) && sclass != sc_typedef &&
        (!cls || (fi->fflags & FF_static_member)))
        err_error(MSG_const_non_member);
    if (sclass == sc_overload) {
        fi->fflags |= FF_member;
        s->sclass = sc_global;
    }
    // Must run before the convention rule below, because it marks operator new and delete as
    // static members and these keep the ordinary convention.
    if (oper)
        nwc_operator_function(s, cls, oper);
    if (s->sclass == sc_none)
        s->sclass = (int8_t)sclass;
    else if (s->sclass == sc_global && sclass == sc_comdat)
        s->sclass = sc_comdat;
    // Switches a non-static member to the member convention. Static members, explicit conventions
    // and variadic functions keep theirs. The mapping must agree with nwc_member_convention, or a
    // definition outside the class would not find its declaration.
    if (cls && !(fi->fflags & (FF_static_member | FF_explicit_conv)) &&
        !((s->type->tflags & TF_prototype) && !(s->type->tflags & TF_fixed))) {
        uint32_t code = tybasic(s->type->ty);
        bool ptr4 = ty_size_table[ty_ptr] == 4;
        if (code == ty_cfunc)
            nwc_set_function_code(s, ptr4 ? ty_member_func : ty_pascal_func);
        else if (code == ty_far_cfunc)
            nwc_set_function_code(s, ty_far_pascal_func);
        else if ((code == ty_pascal_func || code == ty_std_func) && ptr4)
            nwc_set_function_code(s, ty_member_func);
    }
}

// Handles what follows a function declarator. 0 means the function was only declared and the
// current token is left to the declarator loop; 1 means a body follows or was read, which ends the
// declaration. The callers before this must have entered the symbol already.
int nwc_function_definition(Symbol *qual_class, int oper, int flags, int sclass, Symbol *func)
{
    bool cpp = nwc_cplusplus();
    Symbol *s = func;
    if (!s->finfo)
        sym_attach_funcinfo(s);
    bool member = (qual_class || (s->scope && s->scope->sclass == sc_struct));
    bool in_namespace = s->scope && s->scope->sclass == sc_namespace;
    // Entry-point names are special only for free functions outside any namespace; a member called
    // main is an ordinary function.
    if (!cpp || (!member && !in_namespace))
        nwc_entry_points(s, sclass);
    if (cpp)
        nwc_cpp_function_checks(s, qual_class, oper, sclass);

    if (sclass == sc_typedef)
        return 0;
    if (cpp && token_cur.code == tok_assign) {
        if (!(s->finfo->fflags & FF_virtual))
            err_error(MSG_pure_not_virtual);
        // `= 0` marks the function as pure even after the error for a non-virtual one, and the
        // expression is read in either case so that the tokens are consumed.
        s->finfo->fflags |= FF_pure;
        token_next();
        if (msc_int_const_expr() != 0)
            err_error(MSG_zero_expected);
        return 0;
    }
    if (token_cur.code == tok_semi || token_cur.code == tok_comma) {
        // An old-style identifier list makes sense only with a body. It is freed here, because a
        // list left pending would affect the next declarator.
        if (nwc_kr_params) {
            err_error(MSG_param_list_out_of_context);
            paramlist_free(&nwc_kr_params);
        }
        int sc = s->sclass;
        // A function without a body is a reference to one defined elsewhere. The classes listed
        // are kept, since they say how a later body in this translation unit is to be treated.
        if (sc != sc_static && sc != sc_inline && sc != sc_sinline && sc != sc_einline && sc != sc_functempl)
            s->sclass = sc_extern;
        return 0;
    }
    if (cpp && !(flags & NWC_FD_allow))
        return 1;

    // A body follows, so an extern declaration turns into a definition.
    if (s->sclass == sc_extern)
        s->sclass = sc_global;
    if (!cpp) {
        if (nwc_level != 0) {
            // A definition inside a body is reported and compiled with the
            // enclosing body's state saved, so that body goes on intact.
            err_error(MSG_data_def_not_func, s->name);
            func_nested_body(s);
        } else {
            func_parse_body(s);
            sym_current_function = nullptr;
        }
    } else if (nwc_level == -1) {
        // A body at level -1 is not compiled now but saved as tokens, because it may use names
        // declared later. Such functions are inline by definition.
        s->sclass = sc_inline;
        if (s->finfo->body_tokens)
            err_error(MSG_already_defined, s->name);
        if (token_cur.code != tok_lbrace && token_cur.code != tok_colon && token_cur.code != tok_try) {
            err_error(MSG_body_expected, s->name);
            return 0;
        }
        Token *body = token_collect_list(0);
        // On a second definition the first body is kept. The new tokens still had to be collected,
        // to get past them, and are then freed.
        if (s->finfo->body_tokens)
            token_free_list(body);
        else
            s->finfo->body_tokens = body;
    } else if (!(flags & NWC_FD_nested)) {
        // A definition read while another body is compiled (the member
        // definitions of a class-template instance, replayed where a body
        // needs the instance) keeps that body's state intact.
        if (func_in_body())
            func_nested_body(s);
        else
            func_parse_body(s);
    } else {
        // Without NWC_FD_nested_ok a nested definition is an error. It is still compiled as a
        // static function, so that its body is read and the enclosing one can continue.
        if (!(flags & NWC_FD_nested_ok)) {
            err_error(MSG_data_def_not_func, s->name);
            s->sclass = sc_static;
        }
        func_nested_body(s);
    }
    // The body routines leave the last token of the body current, and this steps past it. The
    // early returns above do not come here.
    token_next();
    if (cpp && s->type->mangle != mangle_cpp)
        nwc_enter_c_name(s);
    return 1;
}

// ---------------------------------------------------------------------------
// Declaration look-ahead

namespace {

// The tokens read ahead, given back when the look-ahead ends.
struct Lookahead {
    Token *head = nullptr;
    // Points at the link that the next token is to be stored in, `head` at first, so appending
    // needs no walk and no special case for the empty list. Copying a Lookahead would leave `tail`
    // pointing into the old object.
    Token **tail = &head;

    void next()
    {
        // The token is copied before the next one is read, since token_next overwrites token_cur.
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        token_next();
    }
    void give_back()
    {
        // The current token has been read too but is not in the list yet, so it is appended before
        // the replay starts. The final token_next makes the first token of the look-ahead current
        // again, and the parser sees the input as if nothing had been read.
        Token *t = token_duplicate();
        *tail = t;
        token_replay_mark_free(head);
        token_replay_begin(head);
        token_next();
    }
};

bool lookahead_basic_type(int code)
{
    switch (code) {
    case tok_char: case tok_double: case tok_float: case tok_int: case tok_long: case tok_short:
    case tok_signed: case tok_unsigned: case tok_void: case tok_bool: case tok_wchar_t:
    case tok_char16_t: case tok_char32_t: case tok_int64:
        return true;
    default:
        return false;
    }
}

bool lookahead_declarator_keyword(int code)
{
    switch (code) {
    case tok_const: case tok_volatile: case tok_restrict: case tok_unaligned: case tok_cdecl:
    case tok_pascal: case tok_fortran: case tok_stdcall: case tok_syscall: case tok_fastcall:
    case tok_ddecl: case tok_near: case tok_far: case tok_huge: case tok_far16: case tok_cs:
    case tok_ss: case tok_handle: case tok_export: case tok_loadds: case tok_interrupt:
        return true;
    default:
        return false;
    }
}

// The symbol a name token stands for.
Symbol *lookahead_symbol()
{
    // A symbol token carries its symbol already, so the scopes are searched for plain identifiers
    // only.
    if (token_cur.code == tok_symbol)
        return token_cur.symbol;
    if (token_cur.code == tok_ident)
        return scopestack_lookup(token_cur.ident, SCOPE_mask_cpp | SCOPE_class);
    return nullptr;
}

bool lookahead_is_type_symbol(Symbol *s)
{
    return s && (s->sclass == sc_typedef || s->sclass == sc_struct || s->sclass == sc_enum ||
                 s->sclass == sc_template);
}

// The parenthesis rule, with `(` current after a type.
int lookahead_parenthesis(Lookahead &la, bool after_keyword)
{
    la.next();   // past "("
    // `int()` is taken as a type and `T()` for a named type as an expression that makes a T.
    if (token_cur.code == tok_rpar)
        return after_keyword ? 0 : 2;
    int depth = 1;
    int names = 0;
    bool bracket_seen = false;
    int bracket_depth = 0;
    int prev = tok_lpar;
    for (int guard = 0; guard < 100000; guard++) {
        int code = token_cur.code;
        if (code == tok_eof)
            return 2;
        // The contents of brackets are skipped without a look. An array dimension may hold any
        // expression, which would otherwise confuse the name count.
        if (bracket_depth > 0) {
            if (code == tok_lbracket)
                bracket_depth++;
            else if (code == tok_rbracket)
                bracket_depth--;
            prev = code;
            la.next();
            continue;
        }
        switch (code) {
        case tok_star:
        case tok_and:
        case tok_colcol:
        case tok_operator:
            break;
        case tok_this:
            return 2;
        case tok_lbracket:
            // `T (*[` can only be an abstract declarator for an array of pointers.
            if (prev == tok_star)
                return 0;
            bracket_seen = true;
            bracket_depth = 1;
            break;
        case tok_lpar:
            // A closing parenthesis followed by an opening one, as in `T ((*p)(`, is the parameter
            // list of a function declarator.
            if (prev == tok_rpar)
                return 0;
            depth++;
            break;
        case tok_rpar:
            if (--depth == 0) {
                // No name inside, as in `T (*)`, makes it an abstract declarator. With a name the
                // next token decides: `T (a);` can be read either way and gives 1, `T (a) = 3` is
                // a declaration, and `T (a) + 1` an expression.
                if (names == 0)
                    return 0;
                la.next();
                switch (token_cur.code) {
                case tok_rpar: case tok_comma: case tok_semi: case tok_eol:
                    return 1;
                case tok_assign: case tok_lpar: case tok_lbracket: case tok_const: case tok_volatile:
                case tok_restrict: case tok_unaligned:
                    return 0;
                default:
                    return 2;
                }
            }
            break;
        case tok_ident:
        case tok_symbol: {
            Symbol *s = lookahead_symbol();
            // A type name inside the parentheses suggests a parameter list: `T (U *` or `T (U)`
            // directly inside the first pair gives 0. Deeper down, the same tokens are more likely
            // a cast and give 2.
            if (lookahead_is_type_symbol(s)) {
                la.next();
                while (token_cur.code == tok_colcol) {
                    la.next();
                    if (token_cur.code != tok_ident)
                        return 2;
                    la.next();
                }
                int after = token_cur.code;
                if (after == tok_star || after == tok_and || after == tok_rpar)
                    return depth == 1 ? 0 : 2;
                if (after == tok_comma)
                    return 0;
                return 2;
            }
            // Two names with no bracket before them, as in `T (a b`, do not form a declarator.
            if (++names > 1 && !bracket_seen)
                return 2;
            break;
        }
        default:
            if (lookahead_declarator_keyword(code))
                break;
            if (lookahead_basic_type(code))
                return depth == 1 ? 0 : 2;
            return 2;
        }
        prev = code;
        la.next();
    }
    return 2;
}

// A type followed by what comes next.
int lookahead_after_type(Lookahead &la, bool after_keyword)
{
    if (token_cur.code == tok_lpar)
        return lookahead_parenthesis(la, after_keyword);
    return 0;
}

int lookahead_classify(Lookahead &la, Symbol *s, int depth)
{
    // Aliases and qualified names recurse, so this bounds a long or circular chain. Giving up
    // counts as an expression.
    if (depth > 64)
        return 2;
    if (!s)
        return 3;
    switch (s->sclass) {
    case sc_functempl:
        return 2;
    case sc_alias:
        // No token is read for the alias itself; its target is judged as if it had been written in
        // its place.
        return lookahead_classify(la, s->alias_target, depth + 1);
    case sc_namespace:
        la.next();
        if (token_cur.code == tok_colcol) {
            la.next();
            if (token_cur.code != tok_ident)
                return 2;
            Symbol *m = nspace_lookup_member(token_cur.ident, s);
            if (!m)
                return 2;
            return lookahead_classify(la, m, depth + 1);
        }
        return lookahead_after_type(la, false);
    case sc_enum:
        la.next();
        return lookahead_after_type(la, false);
    case sc_typedef:
    case sc_struct: {
        TypeNode *t = s->type;
        bool is_class = s->sclass == sc_struct || (t && tybasic(t->ty) == ty_struct);
        la.next();
        if (is_class && token_cur.code == tok_colcol) {
            // The members of a type that depends on a template parameter are not known yet, so the
            // qualified name is taken as a value.
            if (s->sclass == sc_typedef && t && (t->tflags & TF_dependent))
                return 2;
            la.next();
            if (token_cur.code == tok_template)
                la.next();
            if (token_cur.code != tok_ident)
                return 2;
            Symbol *cls = s->sclass == sc_struct ? s : t->tag;
            // The member found decides the matter: for `S::T x;` with T a type the recursion ends
            // in 0, while a data member or function `S::f` reaches the default case and gives 2.
            Symbol *m = cpp_find_member(cls, token_cur.ident, 0);
            if (!m)
                return 2;
            if (m == cls)
                m = cls;
            return lookahead_classify(la, m, depth + 1);
        }
        return lookahead_after_type(la, false);
    }
    case sc_template:
        la.next();
        if (token_cur.code == tok_lt) {
            // While template parameters are in scope, or for a member template, no instance can be
            // made from the arguments, so `Name<` is taken as the start of a declaration.
            if (scopestack_find_level(SCOPE_template_params) || (s->scope && s->scope->sclass == sc_struct))
                return 0;
            // The instance is made from the argument list and stands for the
            // tokens read so far, as one symbol token; the look-ahead goes
            // on from it.
            Symbol *inst = template_class_instance(s, 2);
            if (!inst)
                return 2;
            token_free_list(la.head);
            la.head = nullptr;
            la.tail = &la.head;
            // The token after the argument list is current at this point. It is pushed back so
            // that it follows the symbol token which now stands for the whole `Name<...>`. The
            // saved list was emptied above, since its tokens are what that symbol replaces.
            token_push_back();
            token_set_symbol(&token_cur, inst);
            return lookahead_classify(la, inst, depth + 1);
        }
        if (token_cur.code == tok_ident)
            return 0;
        // A template name directly before "," or ">" stands alone, as a template argument does.
        // The code 4 tells the caller so.
        if (token_cur.code == tok_comma || token_cur.code == tok_gt)
            return 4;
        return lookahead_after_type(la, false);
    default:
        if (s->hidden) {
            la.next();
            if (token_cur.code == tok_colcol)
                return lookahead_classify(la, s->hidden, depth + 1);
        }
        return 2;
    }
}

int lookahead_run(Lookahead &la)
{
    int code = token_cur.code;
    switch (code) {
    case tok_auto: case tok_extern: case tok_register: case tok_static: case tok_typedef:
    case tok_inline: case tok_overload: case tok_typename: case tok_static_assert:
        return 0;
    // These tokens can begin an expression but no declaration, so the answer is known without
    // reading ahead.
    case tok_sizeof: case tok_static_cast: case tok_dynamic_cast: case tok_const_cast:
    case tok_reinterpret_cast: case tok_new: case tok_delete: case tok_operator: case tok_this:
    case tok_throw: case tok_true: case tok_false: case tok_typeid: case tok_nullptr: case tok_asm:
    case tok__asm: case tok_emit: case tok_inf: case tok_nan: case tok_nans: case tok_star:
    case tok_and: case tok_minus: case tok_plus: case tok_not: case tok_tilde: case tok_plpl:
    case tok_minmin: case tok_lpar: case tok_string: case tok_int_const: case tok_float_const:
    case tok_double_const: case tok_ldouble_const: case tok_real80_const:
        return 2;
    case tok_decltype: {
        // decltype names a type, so its operand is passed over by counting parentheses and never
        // interpreted. The end of input stops the count.
        la.next();
        if (token_cur.code == tok_lpar) {
            int depth = 0;
            do {
                if (token_cur.code == tok_lpar)
                    depth++;
                else if (token_cur.code == tok_rpar)
                    depth--;
                else if (token_cur.code == tok_eof)
                    return 0;
                la.next();
            } while (depth > 0);
        }
        return 0;
    }
    case tok_colcol: {
        la.next();
        if (token_cur.code == tok_new || token_cur.code == tok_delete || token_cur.code == tok_operator)
            return 2;
        if (token_cur.code == tok_template)
            la.next();
        if (token_cur.code != tok_ident)
            return 2;
        // After a leading "::" only the global level is searched, so a local name that hides the
        // global one does not mislead the answer.
        ScopeLevel *g = scopestack_find_level(SCOPE_global);
        Symbol *s = g && g->root ? g->lookup(token_cur.ident, g->root) : nullptr;
        if (!s)
            return 2;
        return lookahead_classify(la, s, 0);
    }
    case tok_ident:
    case tok_symbol:
        return lookahead_classify(la, lookahead_symbol(), 0);
    default:
        if (lookahead_basic_type(code)) {
            la.next();
            return lookahead_after_type(la, true);
        }
        return 0;
    }
}

}  // namespace

// Tells whether the tokens at the current position start a declaration, without consuming them. 0
// means a declaration, 2 an expression, 1 that both readings are possible, 3 a name that is not
// declared, and 4 a template name before "," or ">".
int nwc_lookahead_is_decl()
{
    Lookahead la;
    int result = lookahead_run(la);
    // An empty list means that the first token settled the matter and is still current, so there
    // is nothing to replay.
    if (la.head)
        la.give_back();
    return result;
}

// ---------------------------------------------------------------------------
// static_assert

void nwc_static_assert()
{
    if (token_cur.code != tok_static_assert)
        nwc_assert(NWC_IE_static_assert_token);
    token_next();
    // A missing parenthesis is reported but does not stop the parse, and the expression is read
    // from the current token.
    if (token_cur.code != tok_lpar)
        err_error(MSG_lpar_expected_after, "static_assert");
    else
        token_next();
    int64_t value = msc_int_const_expr();
    char *text = nullptr;
    if (token_cur.code == tok_comma) {
        token_next();
        // Without a string the rest up to the semicolon is skipped. The function then returns
        // without testing the value, so one mistake gives one message.
        if (token_cur.code != tok_string) {
            err_error(MSG_string_expected);
            token_skip_to(tok_semi);
            token_next();
            return;
        }
        uint32_t length = 0;
        text = token_narrow_string(&length);
    }
    token_expect(tok_rpar, MSG_rpar_expected);
    // The failure is reported only after the text has been read, so that the message can quote it.
    // Without a text an empty string is shown.
    if (value == 0)
        err_error(MSG_static_assert_failed, text ? text : "");
    mem_release(text);
    token_expect(tok_semi, MSG_static_assert_semi);
}

// ---------------------------------------------------------------------------
// The driver

// Closes the D file at the end of the parse. A write that failed earlier
// leaves the stream's error indicator set; either failure ends the run.
void nwc_close_d_file()
{
    if (!file_d_stream)
        return;
    // The error indicator must be read before fclose, which destroys the stream. fclose can fail
    // on its own when it writes out the last buffer, so both results count.
    bool failed = ferror(file_d_stream) != 0;
    failed |= fclose(file_d_stream) != 0;
    // Cleared before the fatal report, so that nothing running during the exit can use or close
    // the stream again.
    file_d_stream = nullptr;
    if (failed)
        err_report_fatal(MSG_write_error, settings.output_name);
}

int nwc_main(int argc, char **argv)
{
    auto started = std::chrono::steady_clock::now();

    writer_hooks_reset();
    setvbuf(stdout, nullptr, _IONBF, 0);
    nwc_coprocessor = 0;

    // Memory comes first, since the modules started afterwards allocate from it. The handler is
    // set right behind it, so that running out of memory during start-up is also reported.
    mem_startup();
    mem_set_oom_policy(OOM_call_handler, err_fatal_out_of_memory);
    list_startup();
    bitvec_init();
    cod_set_default_saved_regs();

    // The options must be known before the output files are opened, as they supply the names.
    cmd_parse(argv, argc);
    file_init_outputs();
    token_startup();

    pragma_init_seg_level = 1;
    sym_next_seq = 1;
    sym_seq_limit = ~0u;
    cpp_startup();
    cpp_default_sclass = 7;   // global
    eh_startup();

    writer_hooks.d.begin_module(settings.output_name);
    el_frontend_mode = true;
    expr_module_init();
    block_module_init();
    typenode_module_init();
    rtlsym_build_table();

    // The input is a stack, so the source file goes in first and is read last, after the
    // pre-include file and the built-in texts pushed below.
    blklst_push(FILE_FIND_as_is, BLK_file, settings.source_name);
    sym_use_local_table();
    sym_push_global_levels();
    // Only the first pre-include file is opened here and taken off the list; the others stay in
    // cmd_preinclude_files. The name is fetched before its cell is removed.
    if (cmd_preinclude_files) {
        const char *first = (const char *)cmd_preinclude_files->data;
        list_remove_data(cmd_preinclude_files->data, &cmd_preinclude_files);
        pragma_include_open(FILE_INCLUDE_quoted, first);
    }
    nwc_predefined_decls();
    // Makes the first token current, which nwc_extdecl_loop relies on.
    token_next();

    nwc_extdecl_loop(0);

    pragma_if_balance_check();
    file_free_temp_name();
    writer_hooks.d.end_module();
    // The D file is closed before the error count is tested, so a failed write is reported even
    // when the source had errors too.
    nwc_close_d_file();
    // Errors counted during the parse end the run with status 1 here, before the completion line
    // is printed.
    if (err_count != 0)
        fatal_exit(1);
    phheap_shutdown();
    if (settings.verbosity == 2) {
        long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started).count();
        // The second number is hundredths of a second, padded to two digits: 1234 ms prints as
        // 1.23 and 1050 ms as 1.05.
        printf("%s complete. Time: %ld.%02ld seconds\n", "Tessaro", ms / 1000, (ms % 1000) / 10);
    }
    msg_term();
    os_shutdown();
    return 0;
}
