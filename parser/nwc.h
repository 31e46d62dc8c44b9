// The program driver and the external-declaration loop.
#pragma once

// ---------------------------------------------------------------------------
// Declaration specifiers, declarators and parameter lists

#include <cstdint>

struct TypeNode;
struct Symbol;
struct Param;
struct ExprNode;

// Size of a declarator's name buffer without its terminator: the longest
// name that can be made in it, an identifier of the lexer (1800 characters)
// or an encoded operator or conversion name ("?B" and a decoration of up to
// 1800 characters). Buffers are char[NWC_NAME_MAX + 1].
constexpr int NWC_NAME_MAX = 1802;

// Declaration level: 0 file scope (also linkage blocks and namespaces), 1
// old-style parameter declarations, 2 and more function bodies, -1 class
// member lists.
extern int &nwc_level;

// Result bits of the specifier parsers.
enum : int {
    NWC_SPEC_type = 1,      // a type specifier, const or volatile was seen
    NWC_SPEC_sclass = 2,    // a storage-class keyword was seen
    NWC_SPEC_attr = 4,      // thread_local, dllexport, dllimport or naked
};

// Storage-class set bits of nwc_specifier_parse.
enum : uint32_t {
    NWC_SC_auto = 0x1, NWC_SC_static = 0x2, NWC_SC_extern = 0x4, NWC_SC_register = 0x8,
    NWC_SC_typedef = 0x10, NWC_SC_inline = 0x20, NWC_SC_overload = 0x40, NWC_SC_virtual = 0x80,
};
// Storage class of a virtual member function declaration.
constexpr int NWC_SC_VIRTUAL_MEMBER = 28;

int nwc_specifier_parse(uint32_t *sc_set, int *sclass, TypeNode **type);
int nwc_decl_specifiers(TypeNode **type);
uint32_t nwc_declspec();
TypeNode *nwc_decltype();
void nwc_based();
Symbol *nwc_template_id_name();

// Declarator modes.
enum : int { NWC_DECL_named = 0, NWC_DECL_new = 1, NWC_DECL_conversion = 2, NWC_DECL_type_id = 3 };

TypeNode *nwc_declarator_parse(int mode, char *name, TypeNode *base);
TypeNode *nwc_new_type(TypeNode *base);
TypeNode *nwc_conversion_type(TypeNode *base);
TypeNode *nwc_type_id(TypeNode *base);
uint32_t nwc_cv_qualifiers();
TypeNode *nwc_param_list(TypeNode *type, char *name);
void nwc_kr_identifier_list(TypeNode *earlier, TypeNode *func);

// Results of the last declarator for the declaration parsers.
enum : uint32_t {
    NWC_DF_ctor = 0x1,
    NWC_DF_dtor = 0x2,
    NWC_DF_invariant = 0x4,
    NWC_DF_exspec = 0x8,     // an exception specification was seen
    NWC_DF_refused = 0x10,   // too deep: reported, the rest of the declaration passed over
};
extern Symbol *&nwc_decl_class;       // qualifying class, or null
extern Symbol *&nwc_decl_namespace;   // qualifying namespace, or null
extern int &nwc_decl_oper;            // operator token of an operator name, or 0
extern uint32_t &nwc_decl_flags;      // NWC_DF_ bits
extern ExprNode *&nwc_decl_vla_dim;   // dimension expression of the last variable-length array
extern int &nwc_prototype_depth;      // nesting of parameter lists being parsed
extern Param *&nwc_kr_params;         // pending old-style identifier list (names only)
extern Symbol *&nwc_linkage_pragmas;  // name tree of sc_linkage records of the linkage pragma

// ---------------------------------------------------------------------------
// The external-declaration loop, linkage and the queue of pending functions

struct ListCell;
struct FuncInfo;
struct ThunkInfo;

// The linkage names; the current linkage (settings.cur_linkage) indexes
// them, and TypeNode.mangle is that index plus 1.
constexpr int NWC_LINKAGES = 7;
extern const char *const nwc_linkage_names[NWC_LINKAGES];
extern int &nwc_linkage_given;     // a linkage block or specification is being read
extern ListCell *&nwc_pending_list; // functions queued for output, in order

[[noreturn]] void nwc_assert(int line);
Symbol *nwc_thunk_symbol(int32_t vptr_offset, int32_t vtbl_offset, int32_t delta, Symbol *func);
void nwc_pending_mark(Symbol *func);
void nwc_pending_add(Symbol *func);
void nwc_flush_pending();
void nwc_move_locals(FuncInfo *fi);
void nwc_pch_adjust_pair(ThunkInfo **slot);

// ---------------------------------------------------------------------------
// Declarations, declaring names and function definitions

// Modes of nwc_declaration.
enum : int {
    NWC_MODE_block = 1,      // C: the result tells whether a declaration starts here
    NWC_MODE_linkage = 2,    // one-declaration linkage specification: extern
    NWC_MODE_condition = 4,  // C++: declaration in a condition
};
// Returns 1 after a declaration; in mode 1, 0 when none starts here; in
// mode 4 the condition's expression (an ExprNode pointer).
intptr_t nwc_declaration(int mode);

// A named declarator, type-checked; its segment, calling-convention and
// linkage modifier bits before the check are kept in nwc_decl_modifiers.
TypeNode *nwc_declarator(char *name, TypeNode *base);
extern uint32_t &nwc_decl_modifiers;

void nwc_type_check(TypeNode *type);
Symbol *nwc_declare(Param *template_context, int sclass, TypeNode *type, char *name);
Symbol *nwc_anonymous_union(int sclass, TypeNode *union_type);
// A linkage pragma's record for a name not declared yet is an sc_linkage
// symbol in nwc_linkage_pragmas whose `offset` holds the modifier bits and
// whose `location` holds the linkage kind.
void nwc_pragma_type(uint32_t modifiers, int kind, const char *name);
void nwc_merge_default_args(Param *new_params, Param *old_params);
void nwc_check_trailing_defaults(Param *params);
void nwc_check_redeclared(Symbol *s, TypeNode *new_type, TypeNode *old_type);

// Flags of nwc_function_definition.
enum : int {
    NWC_FD_allow = 1,        // a definition may follow here
    NWC_FD_nested = 2,       // a body is a nested one
    NWC_FD_nested_ok = 4,    // a nested body needs no message
};
int nwc_function_definition(Symbol *qual_class, int oper, int flags, int sclass, Symbol *func);
int nwc_lookahead_is_decl();
void nwc_static_assert();

// ---------------------------------------------------------------------------

int nwc_main(int argc, char **argv);
void nwc_reset();
// Puts every module of the tool back to its start (parser/nwc_reset.cpp).
void nwc_reset_run();
void nwc_predefined_decls();
void nwc_extdecl_loop(int nested);
void nwc_close_d_file();

extern int &nwc_coprocessor;   // the run-time's indicator of a floating-point coprocessor
