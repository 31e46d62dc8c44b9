// Initializers: the declaration entry, scalars, aggregates and the
// element-slot vectors of arrays.
#pragma once
#include <cstdint>

struct Symbol;
struct TypeNode;
struct ExprNode;
struct DataDef;
struct ListCell;

// The offset within the object being initialized, advanced as static data
// is appended.
extern uint32_t &init_running_offset;

// C++ initializations and destructions of static objects that need code, in
// order; and the tentative definitions, newest first. Nothing reads them.
extern ListCell *&init_dynamic_list;
extern ListCell *&init_static_dtor_list;
extern ListCell *&init_tentative_list;

// The element-slot vector of an array initializer: one DataDef list per
// element index, grown on demand.
struct InitSlots {
    uint32_t count;      // entries allocated
    DataDef **items;     // zero-filled entries, null when empty
};

// Finishes a declared variable by its storage class: reads its initializer,
// reserves its static data or builds its initialization.
void init_declaration(Symbol *s);
// Reads the initializer (if any) of a variable whose storage class is final.
void init_variable(Symbol *s);
// The initialization expression of an automatic scalar.
ExprNode *init_auto(Symbol *s);
// Writes one folded expression into the list slot at `offset`; the result
// is a run-time initialization (C++) or null.
ExprNode *init_scalar(Symbol *s, DataDef **slot, ExprNode *e, uint32_t offset);
// Folds an already parsed expression into the symbol's data at offset 0.
void init_static_from_exp(Symbol *s, ExprNode *e);

// The index of the next array element: a "[ constant ]" designator at the
// current token, or `index` unchanged.
int32_t init_designator_index(int32_t index, int32_t bound, int open);
// 1 when the element list ends (the current token is no ',', or '}' follows it).
int init_next_elem();
// The end of an element list; `braced` when it began with '{'.
void init_close_brace(int braced);

void init_slot_reserve(InitSlots *v, int32_t index);
void init_slots_flatten(InitSlots *v, int open, uint32_t count, uint32_t elem_size, DataDef **list);
void init_slots_free(InitSlots *v);

// One initializer element of the given type at `offset` from the start of
// the object, appended to the list slot; `s` is the variable initialized
// (or null). The result is a run-time initialization or null.
ExprNode *init_elem(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset);
ExprNode *init_struct_elems(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset);
ExprNode *init_array_elems(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset);
// The copy of a static temporary built for an automatic aggregate into the
// variable.
ExprNode *init_copy_from_temp(Symbol *var, Symbol *temp);

// The "alloca" function symbol that allocates variable-length arrays: the
// declared one, or a new implicit declaration.
Symbol *init_alloca_symbol();

// Construction of class objects (symbol, type, argument list, offset, mode,
// guard).
ExprNode *init_ctor_call(Symbol *s, TypeNode *t, ExprNode *args, uint32_t offset, int mode,
                         Symbol *guard);

struct BaseClass;
struct ListCell;

// The contents of a virtual-function table (entries of the class) and of a
// virtual-base table (virtual bases of the class, the "__vbptr" offset).
void init_vtbl_data(Symbol *table, ListCell *entries, Symbol *cls);
void init_vbtbl_data(Symbol *table, BaseClass *vbases, Symbol *cls, uint32_t ptr_offset);

void init_reset();

struct DataDef;

// Local statics and static objects of template instances: the guard of an
// initialization (the expression in the slot becomes guarded; null when
// nothing needs a guard) and the "_flag_" companion of the object.
Symbol *init_static_guard(ExprNode **slot, Symbol *s);
Symbol *init_flag_symbol(Symbol *s);

// Arrays of class objects: 1 when the initializer of the array was handled;
// one element (a class object or a nested array) at the offset.
int init_class_array(Symbol *s);
ExprNode *init_class_array_elem(Symbol *s, TypeNode *t, uint32_t offset);

// Type information: the "__ti" symbol of the type (null: the catch-all
// "__tiX"), the data of a class's row, and the "__rtti" class descriptor
// (null when "Type_info" is not declared).
Symbol *init_typeinfo_symbol(TypeNode *t);
void init_typeinfo_class_data(DataDef **list, Symbol *cls);
Symbol *init_rtti_symbol(TypeNode *class_type);
