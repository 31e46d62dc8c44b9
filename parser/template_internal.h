// Templates: what the module's files share.
#pragma once
#include <cstdint>

struct Symbol;
struct Param;
struct ListCell;
struct ExprNode;
struct TypeNode;
struct Token;
struct Match;

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the files see.
enum : int {
    TEMPLATE_IE_template_push_args = 35,
    TEMPLATE_IE_template_pop_args = 41,
    TEMPLATE_IE_template_class_instance = 54,
    TEMPLATE_IE_template_class_type = 60,
    TEMPLATE_IE_template_parse_declaration = 66,
    TEMPLATE_IE_template_pop_params = 71,
    TEMPLATE_IE_template_class_key = 72,
    TEMPLATE_IE_template_specialization_args = 73,
    TEMPLATE_IE_template_match_function = 9101,
    TEMPLATE_IE_template_more_specialized = 9102,
    TEMPLATE_IE_template_function_instance = 9103,
    TEMPLATE_IE_template_no_primary = 76,
    TEMPLATE_IE_template_no_file_level = 77,
};

[[noreturn]] void template_assert(int number);

// The module's state.
struct TemplateState {
    Symbol *all_templates;        // the process-wide list of class templates
    Symbol **all_templates_tail;  // where the next one is linked
    ListCell *option_instances;   // names given with "-XI"
};
extern TemplateState template_state;

// Declaration flags of the class and function declaration routines.
enum : int {
    TEMPLATE_DF_inner_list = 1,   // a second parameter list followed
    TEMPLATE_DF_friend = 2,       // "friend"
};

Param *template_param_list();
void template_push_params(Param *params);
void template_pop_params();
Symbol *template_param_symbol(const char *name, Param *p, int position);
int template_is_class_decl(int flags);
void template_class_decl(Symbol *cls, Param *params, Param *inner, int flags, int access);
void template_fn_decl(Symbol *cls, Param *params, Param *inner, int flags, int access);
Symbol *template_class_symbol(Symbol *enclosing, Symbol *primary, int class_key, uint32_t decl_flags,
                              const char *name, Param *params);
int template_params_match(Param *a, Param *b);
// Whether the name is the class's, or for an instance its template's.
int template_name_is(const char *name, Symbol *cls);

// Class template instances.

// How deep instances may be completed inside one another.
enum : int { TEMPLATE_NEST_MAX = 64 };

struct TemplateInstanceState {
    int depth;             // instances being completed inside one another
    int depth_reported;    // the bound was reported for the current chain
    ListCell *tt_bindings; // TemplateTTBinding records of the pushed levels
};
// A template template parameter bound to a class template: its own
// parameter list gives the defaults of an argument list read through it.
struct TemplateTTBinding {
    Symbol *alias;         // the bound name
    Symbol *tree;          // the binding level's tree
    Param *tparams;        // the parameter's own parameter list
};
extern TemplateInstanceState template_instance_state;
void template_instance_reset();

// Flags of template_read_args.
enum : int {
    TEMPLATE_ARGS_explicit = 1,   // explicit arguments of a function template: fewer may be given
    TEMPLATE_ARGS_spec = 2,       // a partial specialization's pattern, read in its parameter scope
};
Param *template_read_args(Param *params, const char *printable, int flags);
Param *template_arg_list(Symbol *templ);
int template_args_equal(Param *a, Param *b);
Symbol *template_find_instance(Symbol *templ, Param *args);
Symbol *template_explicit_instance(Symbol *primary, Param *args);
void template_parse_spec_body(Symbol *tag, Symbol *templ);
void template_befriend(Symbol *cls, Symbol *inst);

// A member class template defined outside its class: for the instance of
// one explicit specialization's arguments, or, when the arguments name the
// class template's parameters, for every instance. Kept in the class
// template's spec_members.
struct SpecMember {
    Param *args;     // the class template's arguments as written
    Symbol *templ;   // the member template: its parameters and body
    bool every;      // a body for the member of every instance
};
bool template_args_dependent(Param *args);

// An explicit specialization of a member class template of an instance,
// given outside its class: kept with the class template until the
// instance's member template is first used with those arguments.
struct SpecMemberBody {
    int key;             // the class key
    char *name;          // the member template's name
    Param *args;         // the class template's arguments as written
    Token *arg_tokens;   // the member template's arguments, "<" to ">"
    Token *body;         // the body, "{" to "}"
};
// The instance of the member template for the arguments when such a
// specialization gives it: parsed now, its record dropped; else null.
Symbol *template_member_spec_body(Symbol *member, Param *args);

// Specializations.
Symbol *template_select_spec(Symbol *templ, Param *args, Param **out_args);
int template_match_spec(Symbol *spec, Param *args, Param **out_args);
int template_spec_more_specialized(Symbol *x, Symbol *y);
void template_check_spec_value(ExprNode *e, TypeNode *target, const char *printable);
Symbol *template_spec_of_pattern(Symbol *primary, Param *params, Param *pattern);
void template_spec_decl(Symbol *cls, Symbol *primary, const char *name, int key, uint32_t decl_flags,
                        Param *params, int flags);

// ---------------------------------------------------------------------------
// Function templates

// One saved out-of-class definition of a member of a class template.
struct MemberDef {
    Symbol *owner;          // the class whose member list held it, or null
    Token *tokens;          // the declaration and body
    Token *name_tok;        // the token before the member's name (the last "::")
    Param *params;          // the definition's parameter list; null for an explicit specialization
    int has_body;
    int oper;               // operator function: its operator code
    char *name;             // the member's name, copied
    int flags;              // TEMPLATE_DF_ bits
    Param *inner_params;    // the second parameter list, or null
    Param *qual_args;       // the arguments written after the class template's name
    Symbol *friend_class;   // a friend definition: the class
    int access;
};

// Modes of template_deduce.
enum : int {
    TEMPLATE_DM_types_only = 1,   // partial ordering: types only, no expressions
    TEMPLATE_DM_quals = 2,        // as 8 for the top-level qualifiers
    TEMPLATE_DM_exact_shape = 4,  // reference-ness and shape must agree
    TEMPLATE_DM_explicit = 8,     // explicit-argument form
};

// Nested function-template instantiations stop at this depth.
constexpr int TEMPLATE_FN_DEPTH_MAX = 64;

void template_explicit_instantiation();
// Starts replaying a copy of saved tokens, followed by an end token;
// template_fn_replay_end passes what the parse left of the copy and makes
// the token that was current before current again.
void template_fn_replay_begin(Token *tokens);
void template_fn_replay_end();
// The function-template module's state back to its start.
void template_fn_reset();
// The member template's body is a definition given outside its class: its
// instances bind the definition's parameter names too, the class's to the
// instance's arguments and its own to the deduced ones.
void template_fn_outer_def(Symbol *fn, Param *class_params, Param *class_args, Param *inner_params);
// Replays the saved out-of-class member definitions of the instance's
// template for the instance (one of them, or all).
void template_replay_member_def(Symbol *tag, MemberDef *d);
void template_replay_member_defs(Symbol *tag);
uint8_t template_deduce(Match *m, TypeNode *param, TypeNode *arg, ExprNode *arg_expr, Param *tparams,
                        Param *deduced, int mode);
int template_type_depends(TypeNode *type);
// Equal value arguments of the same scalar type.
int template_values_equal(ExprNode *a, ExprNode *b);
// Whether a deduced argument has a value.
int template_arg_has_value(Param *a);
// A new deduced-argument list for the parameters: names copied, nothing bound.
Param *template_deduced_list(Param *tparams);
// The parameter type with the bound arguments put in for the type
// parameters.
TypeNode *template_fn_subst(TypeNode *type, Param *tparams, Param *deduced);
