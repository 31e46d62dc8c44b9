// Struct, union and class specifiers, members and class completion.
#pragma once
#include <cstdint>

struct Symbol;
struct TypeNode;
struct Param;
struct BaseClass;
struct Token;
struct ListCell;

// ---------------------------------------------------------------------------
// Specifiers and tags

// Reads a struct, union or class specifier; the current token is the one
// after the keyword (whose token code is `keyword`). The instance tag,
// template and arguments are given when a class template's body is replayed
// for an instance, else null. Returns the struct type (not referenced), or
// the int type after an error that makes the specifier unusable.
TypeNode *struct_specifier(int keyword, Symbol *inst_tag, Symbol *templ, Param *targs);

// C++: reads a base-class list at ':' (an empty list at any other token).
BaseClass *struct_base_list(uint32_t this_kind, Symbol *templ, uint32_t kind_flags, int access_kind);

// True when *s is a struct tag, or a typedef of a struct type (then *s
// becomes that type's tag).
bool struct_tag_from_typedef(Symbol **s);

// Kind bits of struct_new_tag.
enum : int {
    STRUCT_NEW_member = 1,      // declared inside a member list
    STRUCT_NEW_prototype = 2,   // first named in a function-prototype scope
};
Symbol *struct_new_tag(const char *name, uint32_t kind_flags, uint32_t this_kind, Symbol *templ, Param *targs,
                       int kind);

// A newly allocated generated tag name "_N%d" (mem_release it).
char *struct_tag_name();

// The tag whose member list is being read, or null.
extern Symbol *&struct_current_class;
// Set while a base-class list is read.
extern int &struct_in_base_list;
// The nesting of member declarators and of friend declarators being read,
// which the declarator parser reads.
struct StructNesting {
    int member_declarators;
    int friends;
    int friend_specifiers;   // the specifiers of a friend declaration
};
extern StructNesting struct_nesting;
void struct_nesting_reset();
// Counter of generated tag names; the first name made is "_N1".
extern int &struct_tag_counter;

// Puts the class being read, the counters and the nesting back to their
// start.
void struct_reset();

// ---------------------------------------------------------------------------
// Layout

// Running state of the layout of one member list.
struct StructLayout {
    Symbol *tag;
    uint32_t offset;       // next free offset; for an open bit-field unit, the unit's offset
    uint32_t unit_size;    // size of the open bit-field unit, 0 when none is open
    uint32_t bits_used;    // bits taken in the open unit
    uint32_t last_size;    // struct: size of the last member; union: largest member so far
    uint32_t union_flag;   // SFL_union_later once a union has laid out its first member
};

// Starts the layout of the tag's member list: 0 in C; in C++ past the
// "__vbptr" and the direct non-virtual bases.
void struct_layout_begin(StructLayout *lay, Symbol *tag);
uint32_t struct_layout_start(Symbol *tag);

// Aligns *end for a sub-object of the size and type, advances it past the
// sub-object and returns the sub-object's offset.
uint32_t struct_place_subobject(uint32_t *end, uint32_t size, TypeNode *type);

// Reads a bit-field width after ':' for a field of the type and clamps it.
uint32_t struct_bitfield_width(TypeNode *type);

// Lays out a data member (sc_member) or a named bit field (sc_field, with
// bit_width set) and appends it to the members.
void struct_layout_member(StructLayout *lay, Symbol *m);
// Lays out an unnamed bit field of the type and width.
void struct_layout_unnamed_field(StructLayout *lay, TypeNode *type, uint32_t width);
// Lays out an anonymous struct or union member of the type.
void struct_layout_anonymous(StructLayout *lay, TypeNode *type);
// Fixes the size at the end of the member list.
void struct_layout_end(StructLayout *lay);

// C++: puts the "__vptr" in front of everything laid out so far.
void struct_insert_vptr(uint32_t *end, Symbol *tag);
// C++: virtual bases, the empty-class rule and the virtual-base table.
void struct_final_layout(Symbol *tag);

// ---------------------------------------------------------------------------
// Members

Symbol *struct_member_lookup(Symbol *cls, const char *name);
void struct_check_member_redef(Symbol *cls, const char *name);
void struct_member_add(Symbol *cls, Symbol *m);
void struct_add_member_function(Symbol *cls, Symbol *func, int mode);
int struct_member_function_decl(Symbol *cls, Symbol *func, uint32_t keywords);
void struct_static_member(Symbol *m, Symbol *cls);
int struct_friend_decl(TypeNode *spec_type, uint32_t keywords, const char *name, TypeNode *type);
void struct_friend_class_members(Symbol *friend_cls, Symbol *cls);
void struct_flush_pending_list(Symbol *cls);
void struct_check_member_type(Symbol *m);
// An access declaration `Base::name;` in the class.
void struct_access_decl(Symbol *cls, Symbol *qual, const char *name, bool has_type, uint32_t keywords);
bool struct_is_instance_member(Symbol *s);

// Leading keywords of a member declaration.
enum : uint32_t {
    SKW_inline = 0x800000,
    SKW_typedef = 0x2000,
    SKW_extern = 0x10,
    SKW_static = 0x4,
    SKW_explicit = 0x4000,
    SKW_friend = 0x8000000,
    SKW_virtual = 0x10000000,
    SKW_mutable = 0x8000,
    SKW_thread_local = 0x8,
};
uint32_t struct_storage_keywords();

// ---------------------------------------------------------------------------
// Member lists and completion

// Reads the member list after '{' up to and past '}'; access kind bit 2 is
// the class key `class`. Returns the tag's type.
TypeNode *struct_member_list(Symbol *tag, int access_kind);
void struct_compile_deferred_bodies(Symbol *tag, int instance);
// Compiles the saved body of a member function of a class-template instance
// when it is needed.
void struct_instantiate_member_body(Symbol *func);
void struct_replay_friends(Symbol *tag, ListCell *lists, char *name);
void struct_instance_friends(Symbol *tag);
// The instance becomes a friend of the class, as by a friend declaration
// read in the class's member list.
void struct_befriend_instance(Symbol *cls, Symbol *inst);

// ---------------------------------------------------------------------------
// Virtual tables

// One entry of a virtual-function table: the function, the adjustment of
// `this` (minus the offset of the sub-object whose table holds the entry)
// and VTE_ flags. Entry lists are shared between a class and its bases
// (the head cell's use count) until one of them changes.
enum : uint8_t {
    VTE_via_vbase = 0x1,     // the adjustment goes through a virtual base
    VTE_covariant = 0x2,     // the overrider's return value needs adjusting
};
struct VtblEntry {
    int16_t adjust;
    Symbol *func;
    uint8_t flags;
};
VtblEntry *struct_vtbl_entry_new(Symbol *func, int16_t adjust, uint8_t flags);

// At the layout start: the inherited table and the base sub-objects.
void struct_vtbl_start(Symbol *tag);
// Pass 0: whether the function matches an entry of the class's table or of
// a sub-object's table. Pass 1: every match takes the function (checked),
// a new own entry when the own table had none.
bool struct_vtbl_slot(Symbol *cls, Symbol *func, int pass);
// 0 after the override report, else 1 (or 2 when the return value needs
// adjusting).
int struct_check_override(Symbol *overridden, Symbol *overrider);
// The class end: entries of one name together, the abstract mark, the
// operator and conversion functions of the table, the final overriders of
// virtual bases, and the this-adjustments through virtual bases.
void struct_vtbl_regroup(Symbol *tag);
int struct_vtbl_classify(ListCell *entries);
void struct_vtbl_mark_abstract(Symbol *tag);
void struct_vtbl_gather_functions(Symbol *tag);
void struct_vtbl_check_final_overriders(Symbol *tag);
void struct_vtbl_vbase_adjust(Symbol *tag);
// The virtual-function and virtual-base table symbols of the class.
void struct_gen_vtbls(Symbol *cls, int sclass, int emit);
void struct_gen_vbtbls(Symbol *cls, int sclass, int emit);

// ---------------------------------------------------------------------------
// Generated special members

Symbol *struct_gen_default_ctor(Symbol *cls);
Symbol *struct_gen_dtor(Symbol *cls);
Symbol *struct_gen_invariant(Symbol *cls);
// The copy constructor, generated when the class has none (null when it
// cannot be; reported when `report` is set).
Symbol *struct_gen_copy_ctor(int report, Symbol *cls);
// The copy assignment: mode 0 the ordinary one, mode 2 the variant used
// for virtual bases. Null when it cannot be generated.
Symbol *struct_gen_assign(Symbol *cls, int mode);
// Chooses the copy constructor among the class's constructors.
void struct_choose_copy_ctor(Symbol *cls);
// Surrogate call members for conversion functions to function pointers.
void struct_declare_surrogates(Symbol *cls);
Symbol *struct_get_vbase_dtor(Symbol *cls);
Symbol *struct_get_vbase_invariant(Symbol *cls);
Symbol *struct_get_deleting_dtor(Symbol *cls);
Symbol *struct_get_vbase_ctor(Symbol *cls);
Symbol *struct_get_veccpct(Symbol *cls);
struct ExprNode;
Symbol *struct_dtor_wrapper(Symbol *cls, ExprNode *count);
Symbol *struct_fixed_arg_wrapper(Symbol *cls, Symbol *func, uint32_t value);

// The state of the generators: the nesting of generations that call each
// other for bases and members.
struct StructGenState {
    int depth;
};
extern StructGenState struct_gen_state;
void struct_gen_reset();
