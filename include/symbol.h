// The symbol record and the records that hang from it by storage class:
// function, struct/union/class, enum and class-template descriptions, the
// base-class entries and the thunk descriptor.
#pragma once
#include <cstdint>
#include "include/bitvec.h"
#include "include/list.h"
#include "include/srcpos.h"

struct TypeNode;
struct ExprNode;
struct DataDef;
struct BasicBlock;
struct Token;
struct Param;
struct Symbol;
struct FuncInfo;
struct StructInfo;
struct EnumInfo;
struct TemplateInfo;
struct BaseClass;
struct ThunkInfo;

// ---------------------------------------------------------------------------
// Storage classes

enum : int8_t {
    sc_none = 0,        // no storage class yet
    sc_auto = 1,        // automatic local variable or temporary
    sc_static = 2,      // static object or function, internal linkage
    sc_reserved3 = 3,
    sc_extern = 4,      // external declaration
    sc_register = 5,    // register local variable
    sc_pseudo = 6,      // register pseudo-variable
    sc_global = 7,      // defined object or function with external linkage
    sc_comdat = 8,      // object in a shared definition record
    sc_parameter = 9,   // function parameter
    sc_regpar = 10,     // frame variable of the code generator
    sc_fastpar = 11,    // frame variable of a try block
    sc_shadowreg = 12,  // frame variable of the code generator
    sc_typedef = 13,
    sc_reserved14 = 14,
    sc_reserved15 = 15,
    sc_label = 16,      // statement label
    sc_struct = 17,     // struct, union or class tag
    sc_enum = 18,       // enum tag
    sc_field = 19,      // bit-field member
    sc_const = 20,      // enumerator
    sc_member = 21,     // data member
    sc_anon = 22,       // member reached through an anonymous union
    sc_inline = 23,
    sc_sinline = 24,    // static inline
    sc_einline = 25,    // extern inline
    sc_overload = 26,   // overloaded function name
    sc_reserved27 = 27,
    sc_reserved28 = 28,
    sc_locstat = 29,    // static variable local to a function
    sc_template = 30,   // class template
    sc_functempl = 31,  // function template
    sc_ftexpspec = 32,  // explicit specialization of a function template
    sc_linkage = 33,    // a pragma's linkage for a name not yet declared
    sc_public = 34,     // object with a public definition
    sc_comdef = 35,     // common data
    sc_bprel = 36,      // frame variable at a fixed offset
    sc_namespace = 37,
    sc_alias = 38,      // alias of another symbol
    sc_funcalias = 39,  // further symbol for an overloaded function name
    sc_memalias = 40,   // member alias made by a using-declaration in a class
    sc_stack = 41,      // frame variable addressed from the stack pointer
    sc_adl = 42,        // overload set collected by argument-dependent lookup
    sc_max = 43,        // end of the table
};

// Bits of the storage-class attribute table (one byte per class).
enum : uint8_t {
    SCA_variable = 0x1,     // names a variable, usable as an object
    SCA_static_addr = 0x4,  // has a static address
    SCA_stack = 0x8,        // lives in the stack frame of a function
};
extern const uint8_t sclass_attributes[sc_max + 1];

// ---------------------------------------------------------------------------
// Symbol

// Bits of Symbol.flags that the front end reads or sets; the other bits
// belong to the code generator.
enum : uint32_t {
    SFL_has_value = 0x1,        // info holds the constant value (an op_const tree)
    SFL_defined = 0x2,          // initialized, or function body compiled
    SFL_temp = 0x4,             // dropped with the current statement's temporaries
    SFL_noreturn = 0x10,        // function: does not return
    SFL_no_dtor = 0x10,         // object or temporary: no destructor call needed any more
    SFL_public = 0x20,
    SFL_protected = 0x40,
    SFL_private = 0x60,
    SFL_access = 0x60,          // the C++ member access bits
    SFL_has_tree = 0x80,        // info holds an expression tree owned by the symbol
    SFL_union_later = 0x10000,  // union member laid out after the first one
    SFL_mutable = 0x100000,     // mutable data member
    SFL_runtime_init = 0x200000, // C++ object with a run-time initialization
    SFL_tentative = 0x800000,   // tentative definition
};

// A named entity of the program. The fixed header is followed by the name;
// a symbol is allocated as the header plus the name's length plus 8 bytes,
// all header fields zero.
struct Symbol {
    Symbol *left;          // name tree: names that sort before this one
    Symbol *right;         // name tree: names that sort after this one
    Symbol *next;          // link of a list the user chains the symbol into
    DataDef *dt;           // static data, null when none
    int32_t salign;        // explicit alignment; 0 or less: the type's
    TypeNode *type;        // one reference held
    union {                // by storage class:
        void *info;
        FuncInfo *finfo;       // a symbol of function type
        StructInfo *sinfo;     // sc_struct
        EnumInfo *einfo;       // sc_enum
        TemplateInfo *tinfo;   // sc_template
        Symbol *ns_members;    // sc_namespace: the member symbol tree
        Symbol *alias_target;  // sc_alias: the aliased symbol
        ExprNode *value;       // SFL_has_value or SFL_has_tree: the owned tree
        struct {               // sc_field
            uint8_t bit_pos;
            uint8_t bit_width;
        };
    };
    union {
        uint32_t offset;       // member offset; a bit field's storage unit; offset in its segment
        ListCell *symlist;     // namespace, function alias, member alias, ADL set
    };
    Symbol *scope;         // enclosing function, class or namespace
    Symbol *hidden;        // C++: the tag or class template this name hides
    uint32_t seq;          // sequence number
    int8_t sclass;         // storage class
    uint8_t location;      // where the storage lives (a code-generator kind)
    uint16_t cgflags;      // code generator's flags
    uint32_t flags;        // SFL_ bits and the code generator's bits
    BitVector cg_defs;     // code generator's vector
    union {                // code generator's words
        uint32_t cg_words[2];
        struct {
            int32_t segment;   // segment number of the symbol's storage (output layer)
            uint32_t objnum;   // object-writer number, 0 while not known to the writer
        };
    };
    int32_t frame_offset;  // fixed frame offset (sc_bprel, local static temporaries)
    int32_t table_index;   // index in the current symbol table, -1 when in none
    int32_t cg_index;      // code generator's word; -1 for functions
    union {
        uint32_t cg_word3;
        uint32_t code_size;    // a function's (a thunk's) code size in bytes
    };
    uint32_t pseudo_reg;   // sc_pseudo: register number in the low byte
    uint32_t cg_word4;     // register variables: the first and second assigned register
    uint8_t arrival_regs[2];   // register parameters: the first and second arrival register, 29 = none
    uint32_t regsave;      // functions: the registers the function preserves
    BitVector cg_inreg;    // code generator: blocks where a local is held in its register
    char name[];           // NUL-terminated, stored inline
};

// A symbol table: the table of the function being compiled, or the local
// table of a function record.
struct SymbolTable {
    uint32_t count;        // entries used
    uint32_t capacity;     // entries allocated
    Symbol **items;
};

// ---------------------------------------------------------------------------
// FuncInfo: the record of a symbol of function type

// Bits of FuncInfo.fflags.
enum : uint32_t {
    FF_queued = 0x1,          // queued for compilation
    FF_emitted = 0x2,         // code emitted
    FF_operator = 0x4,        // operator function; oper holds its operator code
    FF_conversion = 0x8,      // conversion function
    FF_inlinable = 0x10,
    FF_member = 0x20,         // member function
    FF_cpp_linkage = 0x40,
    FF_referenced = 0x80,     // referenced before its body was compiled
    FF_virtual = 0x100,
    FF_ctor = 0x200,
    FF_dtor = 0x400,
    FF_overload_later = 0x800, // not the first function of its overload chain
    FF_expanding = 0x1000,    // being expanded inline
    FF_declared_cpp = 0x2000, // declared in C++
    FF_static_member = 0x4000,
    FF_gen_copy_ctor = 0x8000, // generated copy constructor
    FF_pure = 0x10000,        // pure virtual
    FF_template_inst = 0x20000, // instance or explicit specialization of a function template
    FF_body_finished = 0x40000,
    FF_new_slot = 0x80000,    // virtual function that introduces a table slot
    FF_explicit_conv = 0x200000, // explicit calling convention
    FF_helper = 0x400000,     // generated helper member ("?_H", "?_G", "__veccpct", wrappers)
    FF_generated = 0x800000,  // generated implicitly
    FF_invariant = 0x1000000,
    FF_explicit = 0x2000000,  // explicit constructor
    FF_surrogate = 0x4000000, // surrogate call member
};

// Bits of FuncInfo.fflags2.
enum : uint32_t {
    FF2_class_tables = 0x1,   // carries its class's tables
    FF2_cpp_eh = 0x4,         // uses C++ exception handling
    FF2_seh = 0x8,            // has a __try block
    FF2_result_dtor = 0x20,   // its result, built in the caller's object, has a destructor
    FF2_hidden_alias = 0x80,  // overload alias hidden by a later using-declaration
    FF2_arrow_chain = 0x400,  // operator-> whose result class has its own operator->
    FF2_entry_point = 0x800,  // program entry point
};

struct FuncInfo {
    ListCell *scope_trees;     // symbol trees of the body's popped levels
    BasicBlock *first_block;   // the body's block list
    SymbolTable locals;        // the function's local symbols
    SourcePos body_start;      // position of the body's first token
    SourcePos body_end;        // position of the body's last token
    Symbol *func_name_sym;     // "__func__", made on first use
    uint32_t fflags;           // FF_ bits
    uint32_t fflags2;          // FF2_ bits
    uint8_t oper;              // ExprOp of an operator function (FF_operator)
    uint8_t oper_unused[3];
    Symbol *class_sym;         // friend defined inside a class: that class
    Symbol *member_of;         // the class of a member function
    Symbol *next_overload;     // next function of the same name
    ListCell *friend_of;       // classes that declared this function a friend
    BasicBlock *try_first_block; // function-try-block body: first block
    BasicBlock *try_last_block;  // and last block
    ExprNode *prologue;        // a constructor's pending prologue
    Token *body_tokens;        // saved tokens of a deferred body or a function template
    uint32_t template_seq;     // a function template's sequence number
    union {
        ThunkInfo *thunk;          // a thunk symbol's descriptor
        Symbol *thunk_template;    // FF_template_inst: the template
    };
    Symbol *alias_of;          // sc_funcalias: the function it stands for
    ListCell *thunks;          // thunk symbols made for this function
    Param *template_params;    // a function template's parameters
    Param *template_args;      // arguments of an instance or explicit specialization
    ListCell *pending_instances; // instances made before the template's body was seen
    ListCell *types;           // TypeNodes, one reference each
    Symbol *specializations;   // template: newest explicit specialization; specialization: next older
    Symbol *sym2;              // surrogate call member: the conversion function
    uint32_t unused;
};

// The descriptor of a this-adjusting or virtual-call thunk.
struct ThunkInfo {
    Symbol *func;          // the target function
    Symbol *thunk;         // the thunk's own symbol
    int32_t delta;         // adjustment added to this
    int32_t vptr_offset;   // offset of the virtual-table pointer in the object, 0 when unused
    int32_t vtbl_offset;   // byte offset of the table slot, -1 for a direct jump
};

// ---------------------------------------------------------------------------
// StructInfo and BaseClass: the description of a struct, union or class tag

// Bits of StructInfo.sflags.
enum : uint32_t {
    STR_anon_member = 0x1,     // unnamed member merged into the enclosing aggregate
    STR_outside_func = 0x2,    // created outside any function body
    STR_generated_name = 0x4,  // the tag name was generated ("_N%d")
    STR_bitfields = 0x10,
    STR_abstract = 0x20,
    STR_bitwise_copy = 0x40,
    STR_user_ctor = 0x80,      // has a user-declared constructor
    STR_hidden = 0x100,        // the name is hidden by an ordinary name of the same scope
    STR_instantiated = 0x200,  // template instance whose body has been instantiated
    STR_tables_chosen = 0x400,
    STR_export = 0x800,
    STR_builtin_text = 0x1000, // first defined while a built-in declaration text was read
    STR_union = 0x4000,
    STR_class = 0x8000,        // declared with the keyword class
    STR_declspec2 = 0x40000,
    STR_static_data = 0x80000,
    STR_empty = 0x100000,
    STR_instantiating = 0x200000,
    STR_explicit_inst = 0x400000,
    STR_needs_ctor = 0x800000,
    STR_explicit_spec = 0x1000000, // template instance declared or defined as an explicit specialization
};

struct StructInfo {
    uint32_t size;             // size in bytes
    ListCell *members;         // every member in declaration order
    ListCell *members_last;    // the last cell of that list, when known
    Symbol *member_table;      // name tree of the members
    uint32_t max_align;        // largest alignment of a member, base or hidden pointer
    uint8_t pack;              // packing in force at the body (alignment minus one)
    uint32_t sflags;           // STR_ bits
    uint32_t this_kind;        // basic type code of the this pointer
    uint16_t access;           // access in force while the member list is read
    uint32_t size_no_vbases;   // size without virtual bases
    ListCell *vtbl_entries;    // virtual-function entries of the class's own table
    ListCell *vtbl_last;       // the last cell of that list
    ListCell *operator_fns;    // member operator functions
    ListCell *conversion_fns;  // conversion functions
    ListCell *friend_pending;  // classes that declared this one a friend before it was defined
    ListCell *friend_classes;
    ListCell *friend_fns;
    ListCell *deferred_bodies; // member functions whose bodies were saved as tokens
    BaseClass *bases;          // direct bases in declaration order
    BaseClass *vbases;         // all virtual bases
    BaseClass *subobjects;     // base sub-objects that carry a virtual table
    BaseClass *primary_base;   // first non-virtual base with a virtual-table pointer
    Symbol *vbase_ctor;        // "?_H"
    Symbol *ctor;              // constructor (first of its overload chain)
    Symbol *dtor;
    Symbol *vbase_dtor;        // "?_D"
    Symbol *vbase_invariant;   // "?_R"
    Symbol *deleting_dtor;     // "?_G"
    Symbol *invariant;         // "__invariant"
    Symbol *vptr_sym;          // "__vptr" (own or the primary base's)
    Symbol *vtbl_sym;          // the virtual function table
    Symbol *vbptr_sym;         // "__vbptr" (own or shared with a base)
    Symbol *vbptr_owner;       // tag of the base whose "__vbptr" is shared
    uint32_t vbptr_offset;
    Symbol *vbtbl_sym;         // the virtual-base table
    BaseClass *vbtbl_bases;    // bases that carry a "__vbptr"
    Symbol *assign;            // copy assignment operator
    Symbol *vbase_assign;      // assignment variant used for virtual bases
    Symbol *copy_ctor;
    Symbol *veccpct;           // "__veccpct"
    Symbol *naming_typedef;    // typedef that names an unnamed tag
    Symbol *template_sym;      // class template of which this is an instance
    Param *written_args;       // instance of a partial specialization: the arguments as written
    void *inst_data;           // template-instance bookkeeping
    Param *template_args;      // template arguments of the instance
    void *inst_data2;          // template-instance bookkeeping
    // The types of the first and second eight-byte parts of a small
    // structure, by which the code generator passes it in registers; null
    // when not recorded (the structure then travels on the stack).
    TypeNode *part_types[2];
};

// Bits of BaseClass.bflags.
enum : uint32_t {
    BC_public = 0x1,
    BC_protected = 0x2,
    BC_private = 0x4,
    BC_virtual = 0x8,
    BC_own_entries = 0x20,     // the entry list is the class's own copy
    BC_via_virtual = 0x40,     // reached through a virtual base
    BC_dependent = 0x80,       // named through a dependent template argument
};

// One entry of a class's base list (and of the lists made from it).
struct BaseClass {
    Symbol *base_sym;          // the base's tag
    BaseClass *next;
    uint32_t offset;           // offset of the sub-object in the class
    uint16_t vbtbl_index;      // byte index of the base's slot in the virtual-base table
    ListCell *access_decls;    // the base's members named in access declarations
    ListCell *vtbl_entries;    // shared, use-counted entries of the sub-object's table
    Symbol *vtbl_sym;          // the sub-object's own virtual-function table
    uint32_t bflags;           // BC_ bits
    Symbol *owner;             // tag through which an indirect entry was inherited
    BaseClass *via;            // the direct entry through which it was reached
};

// ---------------------------------------------------------------------------
// EnumInfo

enum : uint32_t {
    EN_anonymous = 0x1,        // the tag name was generated
    EN_incomplete = 0x2,       // enumerator list not yet complete
};

struct EnumInfo {
    uint32_t eflags;           // EN_ bits
    Symbol *naming_typedef;    // C++: typedef that names an anonymous enum
    ListCell *enumerators;     // the enumerator symbols in list order
};

// ---------------------------------------------------------------------------
// TemplateInfo: the record of a class template

struct TemplateInfo {
    ListCell *instances;       // instance struct tags
    Param *tparams;            // template parameter list
    Token *body_tokens;        // saved class body tokens
    uint32_t seq;              // the template's sequence number
    ListCell *member_defs;     // saved out-of-class member definitions
    ListCell *spec_members;    // member class templates of explicit specializations
    ListCell *spec_member_bodies; // explicitly specialized member classes of a specialization
    Symbol *next_template;     // next class template of the process-wide list
    uint8_t class_key;         // token code of the class key
    uint32_t decl_flags;       // struct flags given with the declaration (STR_ bits)
    Symbol *primary;           // the primary template (itself for a primary)
    Symbol *next_spec;         // next partial specialization of the same primary
    Param *spec_args;          // partial specialization: its argument pattern
    ListCell *friend_classes;  // classes that declared this template a friend
    ListCell *friend_decls;    // friend declarations naming a specialization
    uint32_t is_template_param; // 1 for a template template parameter
};
