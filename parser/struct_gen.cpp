// The special members that the compiler supplies for C++ classes: default
// and copy constructors, destructor, invariant, copy assignment and their
// virtual-base variants, the deleting destructor, the array copy member and
// the wrapper members. Their bodies are expression trees in one basic
// block; this tool never turns them into code.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of the generators' internal errors.
enum : int {
    STRUCT_IE_gen_no_funcinfo = 6320,
    STRUCT_IE_gen_no_local = 6321,
    STRUCT_IE_gen_copy_ctor_class = 6322,
    STRUCT_IE_gen_assign_class = 6323,
};

// Holds the nesting depth that struct_gen_copy_ctor and struct_gen_assign share. Both raise it
// around their recursion and lower it again before they look at the outcome, so a failed
// generation leaves it balanced.
StructGenState struct_gen_state = {};

// Puts the shared depth back to its initial value; a count left over from earlier work would use
// up part of GEN_DEPTH_MAX.
void struct_gen_reset()
{
    struct_gen_state = StructGenState{};
}

// Generations of bases and members call each other; a hierarchy nested
// deeper than this is not followed.
enum : int { GEN_DEPTH_MAX = 256 };

[[noreturn]] static void gen_assert(int n)
{
    fatal_internal_error("struct", n);
}

// True only when the tag and its class data are both present, so callers may use t->tag->sinfo
// without a further test.
static bool is_class_type(TypeNode *t)
{
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo;
}

static bool is_reference(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_reference);
}

// The hidden pointers are not copied member by member.
static bool hidden_member(Symbol *m)
{
    return !strcmp(m->name, "__vptr") || !strcmp(m->name, "__vbptr");
}

// Bit 2 of the model decides first, whatever the pointer size; after that a 4-byte pointer selects
// the member-function type and any other size the pascal one.
static uint32_t member_function_code()
{
    if (settings.model & 2)
        return ty_far_pascal_func;
    return ty_size_table[ty_ptr] == 4 ? ty_member_func : ty_pascal_func;
}

// Keeps table_index equal to the symbol's place in the items array. The array grows by four: with
// count and capacity both 4 it is resized to 8, and the new symbol gets index 4.
static void add_local(FuncInfo *fi, Symbol *s)
{
    SymbolTable *t = &fi->locals;
    if (t->count == t->capacity) {
        Symbol **items = sym_array_resize(t->items, t->capacity + 4);
        if (!items)
            err_fatal_out_of_memory();
        t->items = items;
        t->capacity += 4;
    }
    s->table_index = (int)t->count;
    t->items[t->count++] = s;
}

// The function must already have its finfo, since the new symbol goes straight into that
// function's table of locals.
static Symbol *local(Symbol *f, const char *name, int sclass, TypeNode *type)
{
    Symbol *s = sym_create(name, sclass, type);
    add_local(f->finfo, s);
    return s;
}

// The first local of that name wins. Null means there is none, which var() turns into an internal
// error.
static Symbol *find_local(Symbol *f, const char *name)
{
    SymbolTable *t = &f->finfo->locals;
    for (uint32_t i = 0; i < t->count; i++)
        if (!strcmp(t->items[i]->name, name))
            return t->items[i];
    return nullptr;
}

// Reference to the class, const when asked.
static TypeNode *class_reference(Symbol *cls, bool is_const)
{
    TypeNode *ct = cls->type;
    // The type node is copied before const is added, because cls->type is the node the rest of the
    // program uses for the class; marking it in place would make the class const everywhere.
    if (is_const) {
        ct = typenode_copy(cls->type);
        ct->ty |= mTYconst;
    }
    return msc_reference_to(ct);
}

// These bits form the `how` argument of gen_member. They choose storage class and parameters and
// are separate from the FF_ flags, which are put on the function itself.
constexpr uint32_t GEN_inline = 0x1;
constexpr uint32_t GEN_vbase_flag = 0x2;    // "$initVBases"
constexpr uint32_t GEN_param = 0x4;         // "_param__P1"
// Has an effect only together with GEN_param.
constexpr uint32_t GEN_const_param = 0x8;
constexpr uint32_t GEN_free_flag = 0x10;    // "__free"

// A member function of the class with the given return type, flags and
// locals, public, entered as a member, with one basic block of the return
// kind.
static Symbol *gen_member(Symbol *cls, const char *name, TypeNode *ret, uint32_t fflags, uint32_t how, uint8_t kind)
{
    // The function type lists the explicit parameters only, while the locals also hold "this" and
    // "$initVBases". The block stays empty here: the caller adds the body with append_expr and
    // stores the symbol in the class's StructInfo.
    StructInfo *si = cls->sinfo;
    uint32_t mods = 0;
    if (si->sflags & STR_export)
        mods |= mTYexport;
    if (si->sflags & STR_declspec2)
        mods |= mTYimport;
    TypeNode *ft = typenode_new_with_next(member_function_code() | mods, ret);
    ft->tflags |= TF_prototype | TF_fixed;
    ft->mangle = mangle_cpp;
    TypeNode *ref = nullptr;
    // One reference type serves both the parameter in the function type and the local
    // "_param__P1", so the two cannot differ.
    if (how & GEN_param) {
        ref = class_reference(cls, (how & GEN_const_param) != 0);
        Param *p = paramlist_append(&ft->params, ref);
        p->name = mem_copy_string("_param__P1");
    }
    if (how & GEN_free_flag)
        paramlist_append(&ft->params, typenode_basic_types[ty_uint]);
    // Inline takes precedence over the comdat setting, and without either the function is static.
    int sclass = (how & GEN_inline) ? sc_inline : (settings.flags2 & CFG2_comdat) ? sc_comdat : sc_static;
    Symbol *f = sym_create(name, sclass, ft);
    if (!f->finfo)
        gen_assert(STRUCT_IE_gen_no_funcinfo);
    // The access bits are cleared first, since OR-ing public into an earlier access value could
    // give a mixture of the two.
    f->flags = (f->flags & ~SFL_access) | SFL_public;
    f->finfo->fflags |= fflags | FF_generated | ((how & GEN_inline) ? (uint32_t)FF_inlinable : 0u);
    // The locals are added in a fixed order: "this", "$initVBases", the copied object, "__free".
    // Bodies refer to them by these names through var().
    local(f, "this", sc_parameter, cpp_this_type(ft, cls));
    if (how & GEN_vbase_flag)
        local(f, "$initVBases", sc_parameter, typenode_basic_types[ty_int]);
    if (how & GEN_param)
        local(f, "_param__P1", sc_parameter, ref);
    if (how & GEN_free_flag)
        local(f, "__free", sc_parameter, typenode_basic_types[ty_int]);
    BasicBlock *b = bblock_new();
    b->kind = kind;
    // The block is in place before the function is entered in the class or queued, so anything
    // that picks it up from there finds a body to work on.
    f->finfo->first_block = b;
    struct_add_member_function(cls, f, 0);
    // Queued like any function: an inline one only when it is referenced,
    // except in an exported class on Win32.
    if (!(how & GEN_inline) || ((settings.flags2 & CFG2_win32) && (si->sflags & STR_export)))
        nwc_pending_add(f);
    return f;
}

// Makes a fresh node on each call, so that two trees never share one. Asking for a local that
// gen_member was not told to create, such as "__free" without GEN_free_flag, stops with an
// internal error.
static ExprNode *var(Symbol *f, const char *name)
{
    Symbol *s = find_local(f, name);
    if (!s)
        gen_assert(STRUCT_IE_gen_no_local);
    return expr_make_var(s);
}

// *(this + offset) as an object of the type.
static ExprNode *object_at(ExprNode *pointer, uint32_t offset, TypeNode *type)
{
    // The pointer tree becomes part of the result and is not copied; a caller that needs the same
    // pointer again passes expr_copy_tree of it. Offset 8 gives *(pointer + 8), offset 0 just
    // *pointer.
    ExprNode *p = pointer;
    if (offset)
        p = expr_make_binary(op_add, pointer->type, pointer, expr_make_int_const(typenode_basic_types[ty_int], offset));
    return expr_make_unary(op_ind, type, p);
}

// Joins the expressions with commas, so they run in the order they are appended. In a BK_retexp
// block the last one is therefore the value returned. A null expression is ignored, which lets
// callers pass a result that may be empty.
static void append_expr(Symbol *f, ExprNode *e)
{
    BasicBlock *b = f->finfo->first_block;
    if (e)
        b->expr = b->expr ? expr_join_comma(b->expr, e) : e;
}

// A virtual generated destructor or invariant: one that matches a virtual
// function of a base gets its slot, and the class its "__vptr".
static void virtual_if_overriding(Symbol *cls, Symbol *f)
{
    // Pass 0 only searches and changes nothing, so a destructor or invariant that matches no base
    // function stays non-virtual and gets no slot.
    if (!struct_vtbl_slot(cls, f, 0))
        return;
    f->finfo->fflags |= FF_virtual;
    // Pass 1 writes the function into the matching entries. A match is already known to exist, so
    // it is not marked as opening a new slot.
    struct_vtbl_slot(cls, f, 1);
    // The class size is passed by address because placing a table pointer may enlarge the class.
    struct_insert_vptr(&cls->sinfo->size, cls);
}

// A class with virtual bases gets the extra "$initVBases" parameter. No expression is added to the
// block here.
Symbol *struct_gen_default_ctor(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    TypeNode *ret = msc_pointer_to(cls->type);
    Symbol *f = gen_member(cls, "?0", ret, FF_ctor, GEN_inline | (si->vbases ? GEN_vbase_flag : 0u), BK_ret);
    // Set for a generated constructor as well; struct_gen_copy_ctor reads this flag when it
    // decides whether to search the constructor list for a copy constructor.
    si->sflags |= STR_user_ctor;
    return f;
}

// The body is left empty. Whether the destructor is virtual depends on the bases' tables, so these
// must be set up before this call.
Symbol *struct_gen_dtor(Symbol *cls)
{
    Symbol *f = gen_member(cls, "?1", typenode_basic_types[ty_void], FF_dtor, GEN_inline, BK_ret);
    virtual_if_overriding(cls, f);
    return f;
}

// Follows the same path as the destructor: an empty body first, then a slot if a base has a
// matching virtual invariant.
Symbol *struct_gen_invariant(Symbol *cls)
{
    Symbol *f = gen_member(cls, "__invariant", typenode_basic_types[ty_void], FF_invariant, GEN_inline, BK_ret);
    virtual_if_overriding(cls, f);
    return f;
}

// ---------------------------------------------------------------------------
// Copy constructor

// The rank of a constructor as a copy constructor: 2 its first parameter
// (the only one, or the one before defaulted ones) is a reference to the
// const class, 1 a reference to the class, else 0.
static int copy_ctor_rank(Symbol *ctor, Symbol *cls)
{
    // For a class X, X(const X&, int = 0) ranks 2 and X(X&) ranks 1, while X(const X&, int) and
    // X(X) rank 0.
    TypeNode *t = ctor->type;
    Param *p = t && (ty_attr_table[tybasic(t->ty)] & TYA_function) ? t->params : nullptr;
    if (!p || !is_reference(p->type) || !p->type->next || tybasic(p->type->next->ty) != ty_struct ||
        p->type->next->tag != cls)
        return 0;
    // A default may be held as a parsed expression or still as tokens; either one makes the
    // parameter optional.
    for (Param *q = p->next; q; q = q->next)
        if (!q->default_expr && !q->default_tokens)
            return 0;
    return (p->type->next->ty & mTYconst) ? 2 : 1;
}

// The first constructor that takes a const reference wins at once. Failing that, the last one with
// a plain reference is taken, and with neither copy_ctor is left as it was.
void struct_choose_copy_ctor(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    Symbol *last1 = nullptr;
    for (Symbol *c = si->ctor; c && c->finfo; c = c->finfo->next_overload) {
        int r = copy_ctor_rank(c, cls);
        if (r == 2) {
            si->copy_ctor = c;
            return;
        }
        if (r == 1)
            last1 = c;
    }
    if (last1)
        si->copy_ctor = last1;
}

namespace {
// A base or a member whose class takes part in a generated copy.
struct CopyPart {
    // For an array member this is the class of the elements.
    Symbol *cls;
    // Counted from the start of the object being copied, so it applies to source and target alike.
    uint32_t offset;
    Symbol *member;     // null for a base
    bool virt;
};
}

// The parts of a class copy in order: virtual bases, non-virtual bases,
// then data members of class type; scalar members go with `scalar`.
template <typename Fn>
static bool each_part(Symbol *cls, Fn fn)
{
    // Stops and returns false as soon as fn refuses a part. Scalar members are passed over here;
    // struct_gen_copy_ctor copies them in a loop of its own.
    StructInfo *si = cls->sinfo;
    for (BaseClass *v = si->vbases; v; v = v->next)
        if (!fn(CopyPart{v->base_sym, v->offset, nullptr, true}))
            return false;
    // Virtual bases stand in this list too, but the loop above has already passed them on; without
    // the test they would be handled twice.
    for (BaseClass *b = si->bases; b; b = b->next)
        if (!(b->bflags & BC_virtual) && !fn(CopyPart{b->base_sym, b->offset, nullptr, false}))
            return false;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member || hidden_member(m))
            continue;
        TypeNode *t = msc_strip_arrays(m->type);
        if (is_class_type(t) && !fn(CopyPart{t->tag, m->offset, m, false}))
            return false;
    }
    return true;
}

// Private is refused outright and protected depends on cpp_access_ok; any other access is
// accepted.
static bool usable_special(Symbol *f, Symbol *cls)
{
    uint32_t a = f->flags & SFL_access;
    if (a == SFL_private)
        return false;
    return a != SFL_protected || cpp_access_ok(f, nullptr, cls);
}

// Works in two rounds over the class's parts. The first obtains each part's copy constructor by
// recursion and settles parameter type and bitwise copying; the second builds the body. The result
// is kept in si->copy_ctor, so later calls return it at once. Null means that a part cannot be
// copied or that the nesting is too deep; `report` decides whether an inaccessible constructor
// gives an error.
Symbol *struct_gen_copy_ctor(int report, Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (!si)
        gen_assert(STRUCT_IE_gen_copy_ctor_class);
    if (si->copy_ctor)
        return si->copy_ctor;
    // A copy constructor the user declared must be found before one is generated, or the class
    // would end up with two.
    if ((si->sflags & STR_user_ctor) && !(si->sflags & STR_needs_ctor))
        struct_choose_copy_ctor(cls);
    if (si->copy_ctor)
        return si->copy_ctor;
    if (struct_gen_state.depth >= GEN_DEPTH_MAX)
        return nullptr;
    struct_gen_state.depth++;
    // Stays true while each part can be copied from a const object. One part whose constructor
    // takes a plain reference turns the parameter of the whole class into a plain reference, since
    // a const source could not be bound to that part.
    bool const_param = true;
    // Hidden pointers rule out a block copy: the source may be a base part of a more derived
    // object, whose table pointers are wrong for the new object.
    bool bitwise = !si->vptr_sym && !si->vbases;
    bool ok = each_part(cls, [&](const CopyPart &p) {
        Symbol *cc = struct_gen_copy_ctor(report, p.cls);
        if (!cc)
            return false;
        if (!usable_special(cc, p.cls)) {
            if (report) {
                // The class name is kept in a string of its own, so it does not depend on what the
                // second cpp_pretty_name call does with the first one's result.
                std::string name = cpp_pretty_name(cls);
                err_error(MSG_copy_ctor_private, name.c_str(), cpp_pretty_name(cc));
            }
            return false;
        }
        if (copy_ctor_rank(cc, p.cls) != 2)
            const_param = false;
        // The part must be bitwise copyable and its constructor a generated one; a constructor
        // written by the user has to be run, so it excludes a block copy of the enclosing class.
        if (!(p.cls->sinfo->sflags & STR_bitwise_copy) || !(cc->finfo->fflags & FF_gen_copy_ctor))
            bitwise = false;
        return true;
    });
    struct_gen_state.depth--;
    if (!ok)
        return nullptr;
    // Classes that contain this one read the flag, both to decide on their own block copy and to
    // copy this part as a block.
    if (bitwise)
        si->sflags |= STR_bitwise_copy;
    // A class of at most 4 bytes is inline even when a member needs a constructor call.
    bool inl = bitwise || si->size <= 4;
    TypeNode *ret = msc_pointer_to(cls->type);
    uint32_t how = (inl ? GEN_inline : 0u) | GEN_param | (const_param ? GEN_const_param : 0u) |
                   (si->vbases ? GEN_vbase_flag : 0u);
    Symbol *f = gen_member(cls, "?0", ret, FF_ctor | FF_gen_copy_ctor, how, BK_ret);
    // Recorded before the body is built, so a request for this class's copy constructor made
    // meanwhile gets this symbol and not a second one.
    si->copy_ctor = f;
    if (!si->ctor)
        si->ctor = f;
    ExprNode *self = var(f, "this");
    ExprNode *from = var(f, "_param__P1");
    if (bitwise) {
        // Here `self` and `from` go into the tree themselves, so this path must not free them.
        append_expr(f, expr_make_binary(op_streq, cls->type, object_at(self, 0, cls->type),
                                        object_at(from, 0, cls->type)));
        return f;
    }
    // Member-wise: virtual bases, then bases, then members; bitwise-copyable
    // parts are copied as blocks, the others through their constructors.
    each_part(cls, [&](const CopyPart &p) {
        TypeNode *t = p.cls->type;
        if (p.cls->sinfo->sflags & STR_bitwise_copy) {
            append_expr(f, expr_make_binary(op_streq, t, object_at(expr_copy_tree(self), p.offset, t),
                                            object_at(expr_copy_tree(from), p.offset, t)));
            return true;
        }
        ListCell *args = nullptr;
        // The matching part of the source is the constructor's single explicit argument.
        list_add_last(object_at(expr_copy_tree(from), p.offset, t), &args);
        append_expr(f, cpp_ctor_call(object_at(expr_copy_tree(self), p.offset, t), t, args, nullptr, nullptr, 0));
        return true;
    });
    // Members of class type are skipped because each_part has dealt with them; what remains is
    // copied by value at the same offset in both objects.
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member || hidden_member(m) || is_class_type(msc_strip_arrays(m->type)))
            continue;
        append_expr(f, expr_make_binary(op_streq, m->type, object_at(expr_copy_tree(self), m->offset, m->type),
                                        object_at(expr_copy_tree(from), m->offset, m->type)));
    }
    // In the member-wise case these two were only patterns for expr_copy_tree and are in no tree,
    // so they are released here.
    expr_free_tree(self);
    expr_free_tree(from);
    return f;
}

// ---------------------------------------------------------------------------
// Assignment

// A user-declared copy assignment: an "?4" of the class whose only
// parameter is the class or a reference to it.
static Symbol *user_copy_assign(Symbol *cls)
{
    // The lookup yields the first "?4" of the class; its overloads hang on next_overload.
    Symbol *op = sym_tree_find("?4", cls->sinfo->member_table);
    for (Symbol *f = op; f && f->finfo; f = f->finfo->next_overload) {
        // Generated operators carry the same name and must not be mistaken for one the user wrote.
        if (f->finfo->fflags & FF_generated)
            continue;
        Param *p = f->type ? f->type->params : nullptr;
        if (!p || p->next)
            continue;
        // By value and by reference both count, and const makes no difference: X, X& and const X&
        // are accepted, int is not.
        TypeNode *t = is_reference(p->type) ? p->type->next : p->type;
        if (t && tybasic(t->ty) == ty_struct && t->tag == cls)
            return f;
    }
    return nullptr;
}

// Mode 2 asks for the variant kept in si->vbase_assign, any other mode for the ordinary operator
// in si->assign. The loops before gen_member check bases and members and generate their operators;
// the loops after it build the body. Failing that check returns null without adding a member to
// the class.
Symbol *struct_gen_assign(Symbol *cls, int mode)
{
    StructInfo *si = cls->sinfo;
    if (!si)
        gen_assert(STRUCT_IE_gen_assign_class);
    bool variant = mode == 2;
    if (!variant && si->assign)
        return si->assign;
    if (variant && si->vbase_assign)
        return si->vbase_assign;
    // Without virtual bases the variant is the ordinary assignment.
    if (variant && !si->vbases) {
        si->vbase_assign = struct_gen_assign(cls, 0);
        return si->vbase_assign;
    }
    if (Symbol *user = user_copy_assign(cls)) {
        // An operator written by the user serves in both roles, so nothing is generated for the
        // class.
        si->assign = si->vbase_assign = user;
        return user;
    }
    if (struct_gen_state.depth >= GEN_DEPTH_MAX)
        return nullptr;
    bool inl = !si->vptr_sym && !si->vbases;
    struct_gen_state.depth++;
    bool ok = true;
    for (BaseClass *b = si->bases; b && ok; b = b->next) {
        // A virtual base is asked for its variant, and the body loop below reads that same field
        // again. The two choices must stay in step.
        Symbol *ba = struct_gen_assign(b->base_sym, (b->bflags & BC_virtual) ? 2 : 0);
        if (!ba || !usable_special(ba, b->base_sym)) {
            std::string name = cpp_pretty_name(cls);
            err_error(MSG_cannot_generate, "operator =()", name.c_str());
            ok = false;
        } else if (!(ba->finfo->fflags & FF_gen_copy_ctor)) {
            // Generated assignments carry FF_gen_copy_ctor as well, so a missing flag means that
            // the base's operator was written by the user.
            inl = false;
        }
    }
    for (ListCell *c = si->members; c && ok; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        // Bit-fields are included because they too can be const, which prevents assignment.
        if ((m->sclass != sc_member && m->sclass != sc_field) || hidden_member(m))
            continue;
        TypeNode *t = msc_strip_arrays(m->type);
        // Const is looked for behind the array levels, so a member such as const int a[3] is
        // refused like a plain const int.
        const char *why = is_reference(m->type) ? "reference" : (t->ty & mTYconst) ? "const" : nullptr;
        if (why) {
            std::string name = cpp_pretty_name(cls);
            err_error(MSG_cannot_generate_assign, name.c_str(), m->name, why);
            ok = false;
            break;
        }
        if (!is_class_type(t))
            continue;
        Symbol *ma = struct_gen_assign(t->tag, 0);
        if (!ma || !usable_special(ma, t->tag)) {
            std::string name = cpp_pretty_name(cls);
            err_error(MSG_cannot_generate, "operator =()", name.c_str());
            ok = false;
        } else if (!(ma->finfo->fflags & FF_gen_copy_ctor)) {
            inl = false;
        }
    }
    struct_gen_state.depth--;
    if (!ok)
        return nullptr;
    // Comes after the checks on purpose: a class of up to 8 bytes is inline whatever its parts
    // decided.
    if (si->size <= 8)
        inl = true;
    TypeNode *ret = msc_reference_to(cls->type);
    Symbol *f = gen_member(cls, variant ? "?_R" : "?4", ret, FF_gen_copy_ctor,
                           (inl ? GEN_inline : 0u) | GEN_param | GEN_const_param, BK_retexp);
    if (variant) {
        si->vbase_assign = f;
    } else {
        si->assign = f;
        // Without virtual bases both roles are the same function, and a later request with mode 2
        // finds it here.
        if (!si->vbases && !si->vbase_assign)
            si->vbase_assign = f;
    }
    // Bases through their assignments, then the members.
    ExprNode *self = var(f, "this");
    ExprNode *from = var(f, "_param__P1");
    for (BaseClass *b = si->bases; b; b = b->next) {
        StructInfo *bi = b->base_sym->sinfo;
        // The checking loop has already filled in these fields for each base, so they are read
        // directly.
        Symbol *ba = (b->bflags & BC_virtual) ? bi->vbase_assign : bi->assign;
        if (!ba)
            continue;
        ExprNode *to = expr_make_binary(op_add, self->type, expr_copy_tree(self),
                                        expr_make_int_const(typenode_basic_types[ty_int], b->offset));
        ExprNode *arg = object_at(expr_copy_tree(from), b->offset, b->base_sym->type);
        // The base's operator is called as a plain function, with the address of the base part as
        // its "this" and the matching part of the source as argument.
        ExprNode *call = expr_make_binary(op_call, ba->type->next, expr_make_var(ba), expr_join_param(to, arg));
        append_expr(f, call);
    }
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member || hidden_member(m))
            continue;
        append_expr(f, expr_make_binary(op_streq, m->type, object_at(expr_copy_tree(self), m->offset, m->type),
                                        object_at(expr_copy_tree(from), m->offset, m->type)));
    }
    // The operator returns its own object, so "this" must come last in the block. `self` itself is
    // used up here, which is why only `from` is freed.
    append_expr(f, self);
    expr_free_tree(from);
    return f;
}

// ---------------------------------------------------------------------------
// Getters of the variant members

static ExprNode *this_plus(Symbol *f, uint32_t offset)
{
    // Gives the address of a part where object_at gives the part itself; the destructor and
    // invariant calls take a pointer.
    ExprNode *self = var(f, "this");
    if (!offset)
        return self;
    return expr_make_binary(op_add, self->type, self, expr_make_int_const(typenode_basic_types[ty_int], offset));
}

// The "?_D" variant runs the class's own destructor and then those of its virtual bases.
Symbol *struct_get_vbase_dtor(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->vbase_dtor)
        return si->vbase_dtor;
    // Without virtual bases the ordinary destructor will do. If the class has no destructor at
    // all, the result is null.
    if (!si->dtor || !si->vbases) {
        si->vbase_dtor = si->dtor;
        return si->dtor;
    }
    uint32_t virt = si->dtor->finfo->fflags & FF_virtual;
    Symbol *f = gen_member(cls, "?_D", typenode_basic_types[ty_void], FF_dtor | virt, GEN_inline, BK_ret);
    si->vbase_dtor = f;
    append_expr(f, cpp_dtor_call(cls->type, var(f, "this"), nullptr, 0));
    ListCell *order = nullptr;
    // Adding at the front reverses the list: virtual bases V1, V2 are destroyed as V2, V1, since
    // C++ destroys them in the opposite order to construction. The cells only point to the records
    // in si->vbases.
    for (BaseClass *v = si->vbases; v; v = v->next)
        list_add_first(v, &order);
    for (ListCell *c = order; c; c = c->next) {
        BaseClass *v = (BaseClass *)c->data;
        if (v->base_sym->sinfo->dtor)
            append_expr(f, cpp_dtor_call(v->base_sym->type, this_plus(f, v->offset), nullptr, 0));
    }
    list_release(&order);
    return f;
}

// The variant of the invariant for virtual bases is named apart from the
// assignment variant "?_R", so that neither hides the other.
Symbol *struct_get_vbase_invariant(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->vbase_invariant)
        return si->vbase_invariant;
    // As with the destructor, the ordinary invariant serves when there are no virtual bases, and
    // null stands for no invariant.
    if (!si->invariant || !si->vbases) {
        si->vbase_invariant = si->invariant;
        return si->invariant;
    }
    uint32_t virt = si->invariant->finfo->fflags & FF_virtual;
    Symbol *f = gen_member(cls, "__vbase_invariant", typenode_basic_types[ty_void], FF_invariant | virt, GEN_inline, BK_ret);
    si->vbase_invariant = f;
    append_expr(f, cpp_invariant_call(cls->type, var(f, "this"), nullptr, 0));
    ListCell *order = nullptr;
    for (BaseClass *v = si->vbases; v; v = v->next)
        list_add_first(v, &order);
    for (ListCell *c = order; c; c = c->next) {
        BaseClass *v = (BaseClass *)c->data;
        // A virtual base without an invariant adds nothing to the body.
        if (v->base_sym->sinfo->invariant)
            append_expr(f, cpp_invariant_call(v->base_sym->type, this_plus(f, v->offset), nullptr, 0));
    }
    list_release(&order);
    return f;
}

// The body amounts to: this && (destructor, (__free & 1) && delete this), this. A class without a
// destructor still gets the function, which then only frees.
Symbol *struct_get_deleting_dtor(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->deleting_dtor)
        return si->deleting_dtor;
    uint32_t virt = si->dtor && si->dtor->finfo ? (si->dtor->finfo->fflags & FF_virtual) : 0;
    TypeNode *ret = msc_pointer_to(cls->type);
    Symbol *f = gen_member(cls, "?_G", ret, FF_dtor | FF_helper | virt, GEN_inline | GEN_free_flag, BK_retexp);
    si->deleting_dtor = f;
    TypeNode *int_t = typenode_basic_types[ty_int];
    // Only the lowest bit of "__free" asks for the memory to be released: 3 frees it, 2 does not.
    ExprNode *freeing = expr_make_binary(op_and, int_t, var(f, "__free"), expr_make_int_const(int_t, 1));
    ExprNode *release = cpp_delete_call(0, nullptr, var(f, "this"), expr_make_int_const(int_t, si->size));
    ExprNode *second = release ? expr_make_binary(op_andand, int_t, freeing, release) : freeing;
    ExprNode *destroy = si->dtor ? cpp_dtor_call(cls->type, var(f, "this"), nullptr, 0) : nullptr;
    // Destruction comes before the release, as the destructor still needs the object's memory.
    ExprNode *work = destroy ? expr_join_comma(destroy, second) : second;
    // With a null "this" nothing is destroyed or freed, and null is returned.
    append_expr(f, expr_make_binary(op_andand, int_t, var(f, "this"), work));
    append_expr(f, var(f, "this"));
    return f;
}

// A default constructor: a constructor whose parameters all have defaults.
static Symbol *default_ctor(Symbol *cls)
{
    // The scan stops at the first parameter without a default. X() and X(int = 1) qualify; X(int,
    // int = 2) does not.
    for (Symbol *c = cls->sinfo->ctor; c && c->finfo; c = c->finfo->next_overload) {
        Param *p = c->type ? c->type->params : nullptr;
        while (p && (p->default_expr || p->default_tokens))
            p = p->next;
        if (!p)
            return c;
    }
    return nullptr;
}

// Provides a constructor that needs no argument besides "this". A default constructor of a class
// without virtual bases already is one; otherwise the wrapper "?_H" makes the call.
Symbol *struct_get_vbase_ctor(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->vbase_ctor)
        return si->vbase_ctor;
    Symbol *d = default_ctor(cls);
    if (d && !si->vbases) {
        si->vbase_ctor = d;
        return d;
    }
    TypeNode *ret = msc_pointer_to(cls->type);
    Symbol *f = gen_member(cls, "?_H", ret, FF_ctor | FF_helper, GEN_inline, BK_retexp);
    si->vbase_ctor = f;
    append_expr(f, cpp_ctor_call(object_at(var(f, "this"), 0, cls->type), cls->type, nullptr, nullptr, nullptr, 0));
    return f;
}

Symbol *struct_get_veccpct(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->veccpct)
        return si->veccpct;
    // Called with report 0, so an inaccessible copy constructor of a part gives no error here,
    // only a null result. It also makes sure that the constructor exists before the wrapper calls
    // it.
    if (!struct_gen_copy_ctor(0, cls))
        return nullptr;
    TypeNode *ret = msc_pointer_to(cls->type);
    Symbol *f = gen_member(cls, "__veccpct", ret, FF_helper, GEN_inline | GEN_param | GEN_const_param, BK_retexp);
    si->veccpct = f;
    ListCell *args = nullptr;
    list_add_last(object_at(var(f, "_param__P1"), 0, cls->type), &args);
    append_expr(f, cpp_ctor_call(object_at(var(f, "this"), 0, cls->type), cls->type, args, nullptr, nullptr, 0));
    return f;
}

// ---------------------------------------------------------------------------
// Wrapper members

static const char *wrapper_name(char *buf, size_t size, const char *base, uint32_t n)
{
    // The name records the number, so base "A" with 3 gives "A__3". The callers use it as the key
    // under which they find an existing wrapper.
    snprintf(buf, size, "%s__%u", base, n);
    return buf;
}

// Builds a member that destroys an array of `count` objects. There is one wrapper for each count,
// found again by its name.
Symbol *struct_dtor_wrapper(Symbol *cls, ExprNode *count)
{
    // If the count is absent or does not fold to a constant, the error is reported and work goes
    // on with 1.
    uint32_t n = 1;
    ExprNode *folded = count ? evalu8_fold(count) : nullptr;
    if (folded && folded->op == op_const)
        n = (uint32_t)expr_value_int(folded);
    else
        err_error(MSG_vla_destructor);
    // Sixteen extra bytes cover the two underscores, up to ten digits of a 32-bit number and the
    // final zero.
    std::string buf(strlen(cls->name) + 16, '\0');
    wrapper_name(buf.data(), buf.size(), cls->name, n);
    if (Symbol *w = sym_tree_find(buf.c_str(), cls->sinfo->member_table))
        return w;
    Symbol *f = gen_member(cls, buf.c_str(), typenode_basic_types[ty_void], FF_helper, GEN_inline, BK_ret);
    // Must come before vec_dtor is read, because this call sets up the runtime symbols.
    cpp_init_rtl_symbols();
    Symbol *vec = cpp_names.rtl.vec_dtor;
    Symbol *deleting = struct_get_deleting_dtor(cls);
    if (vec && vec->type) {
        TypeNode *uint_t = typenode_basic_types[ty_uint];
        // The runtime function receives the array address, the element size, the number of
        // elements and the address of the function to run on them.
        ExprNode *args = expr_join_param(
            expr_join_param(var(f, "this"), expr_make_int_const(uint_t, cls->sinfo->size)),
            expr_join_param(expr_make_int_const(uint_t, n), expr_make_address(deleting)));
        TypeNode *rt = vec->type->next ? vec->type->next : typenode_basic_types[ty_void];
        append_expr(f, expr_make_binary(op_call, rt, expr_make_var(vec), args));
    }
    return f;
}

// Makes a one-parameter function that calls `func` with the given value as second argument: for a
// function f and value 8, "f__8" takes p and calls f(p, 8). With fewer than two parameters there
// is nothing to fix, and `func` itself is returned.
Symbol *struct_fixed_arg_wrapper(Symbol *cls, Symbol *func, uint32_t value)
{
    Param *params = func && func->type ? func->type->params : nullptr;
    if (!params || !params->next)
        return func;
    std::string buf(strlen(func->name) + 16, '\0');
    wrapper_name(buf.data(), buf.size(), func->name, value);
    if (Symbol *w = sym_tree_find(buf.c_str(), cls->sinfo->member_table))
        return w;
    TypeNode *ret = func->type->next ? func->type->next : typenode_basic_types[ty_void];
    // Built by hand because gen_member would give it a "this"; this one is a static member with
    // the parameter p alone.
    TypeNode *ft = typenode_new_with_next(ty_cfunc, ret);
    ft->tflags |= TF_prototype | TF_fixed;
    ft->mangle = mangle_cpp;
    Param *p = paramlist_append(&ft->params, params->type);
    p->name = mem_copy_string("p");
    int sclass = (settings.flags2 & CFG2_comdat) ? sc_comdat : sc_static;
    Symbol *f = sym_create(buf.c_str(), sclass, ft);
    f->flags = (f->flags & ~SFL_access) | SFL_public;
    f->finfo->fflags |= FF_static_member | FF_generated | FF_helper;
    Symbol *arg = local(f, "p", sc_parameter, params->type);
    BasicBlock *b = bblock_new();
    b->kind = BK_ret;
    f->finfo->first_block = b;
    struct_add_member_function(cls, f, 0);
    ExprNode *args = expr_join_param(expr_make_var(arg), expr_make_int_const(typenode_basic_types[ty_uint], value));
    append_expr(f, expr_make_binary(op_call, ret, expr_make_var(func), args));
    return f;
}

// ---------------------------------------------------------------------------
// Surrogate call members

void struct_declare_surrogates(Symbol *cls)
{
    // Looks for conversions to a function pointer or function reference and declares an operator()
    // with that function's parameters, so that overload resolution can consider calling the object
    // directly.
    StructInfo *si = cls->sinfo;
    for (ListCell *c = si->conversion_fns; c; c = c->next) {
        Symbol *conv = (Symbol *)c->data;
        TypeNode *t = conv->type ? conv->type->next : nullptr;
        // At most one reference and then one pointer are removed, so R(*)(A), R(&)(A) and R(*&)(A)
        // all lead to the function type.
        if (is_reference(t))
            t = t->next;
        if (t && (ty_attr_table[tybasic(t->ty)] & TYA_pointer) && !is_reference(t))
            t = t->next;
        if (!t || !(ty_attr_table[tybasic(t->ty)] & TYA_function))
            continue;
        TypeNode *ft = typenode_new_with_next(member_function_code(), t->next ? t->next : typenode_basic_types[ty_int]);
        ft->tflags |= t->tflags & (TF_prototype | TF_fixed);
        ft->tflags |= TF_prototype;
        ft->mangle = mangle_cpp;
        // The parameter list is a new one with names of its own, while the type nodes are passed
        // on from the original.
        for (Param *p = t->params; p; p = p->next) {
            Param *q = paramlist_append(&ft->params, p->type);
            if (p->name)
                q->name = mem_copy_string(p->name);
        }
        // Extern and without a block: the surrogate is a declaration for overload resolution and
        // has no body.
        Symbol *s = sym_create(mangle_operator_code(op_call), sc_extern, ft);
        s->flags = (s->flags & ~SFL_access) | SFL_public;
        s->finfo->fflags |= FF_surrogate;
        // Links back to the conversion function, which has to be applied to the object before the
        // resulting function can be called.
        s->finfo->sym2 = conv;
        struct_add_member_function(cls, s, 0);
    }
}
