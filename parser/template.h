// Templates: declarations, class template instances and function templates.
#pragma once

struct Symbol;
struct TypeNode;
struct ExprNode;
struct Param;

// Completes an incomplete class-template instance; a no-op for any other
// tag.
void template_complete_class(Symbol *tag);

// Substitutes the arguments for the template parameters in a type.
TypeNode *template_subst_type(TypeNode *type, Param *args, Param *params, int report);

// Replaces each variable node that names a bound value parameter by a copy of
// its bound value.
ExprNode *template_expr_subst(ExprNode *e, Param *deduced);

// Binds the arguments to the parameter names in a new scope level of kind
// 0x20; template_pop_args pops that level and releases its names.
void template_push_args(Param *params, Param *args);
void template_pop_args();
// Whether the symbol is one that a binding level holds: a type named
// through it is the argument's type, not a typedef name of its own.
bool template_is_bound_arg(const Symbol *s);

// Reads "<" explicit template arguments ">" after a function template's
// name and returns the argument list.
Param *template_explicit_fn_args(Symbol *function_template);

// After a class template's name: the instance symbol. Flag 1 only names it;
// flag 2: the current token is already the one after the name.
Symbol *template_class_instance(Symbol *class_template, int flags);

// The instance of the template (or of a template whose primary is the
// same) whose definition is being read, innermost first; null outside.
Symbol *template_current_instance(Symbol *templ);

// After a class template's name where a type is expected: the current
// instance inside the template's own scope when no "<" follows, else a
// template-instance type with the parsed arguments.
TypeNode *template_class_type(Symbol *class_template);

// After "template" at file level (no class, access 0) or in a class member
// list: reads the whole template declaration.
void template_parse_declaration(Symbol *class_sym, int access);

struct Match;

// Function templates in overload resolution. Rates a call of the template:
// fills *m and, when given, the per-argument array, and hands back the
// deduced arguments.
void template_match_function(Match *m, TypeNode *object, Symbol *function_template, Param *explicit_args,
                             Match *array, int flags, Param *arg_types, Param **deduced);
// Whether the first template is at least as specialized as the second.
int template_more_specialized(Symbol *x, Symbol *y, int reserved);
// The instance of the template for the argument types (mode 1
// instantiates; 2 only tests deduction and returns the template).
Symbol *template_function_instance(Symbol *function_template, Param *arg_types, int mode, int reserved,
                                   Param *explicit_args, Symbol *befriending);
// The function of the candidate set whose type matches the function type.
Symbol *template_find_same_signature(Symbol *candidate, Param *targ_context, TypeNode *func_type,
                                     Symbol *befriending, int flags);

// Releases what a saved out-of-class member definition owns (its tokens,
// parameter lists and name); the record itself lies in the pool.
void template_member_def_release(void *record);

// Releases a record of a member class template defined outside its class:
// its arguments and its template symbol.
void template_spec_member_release(void *record);
// Releases a kept explicit specialization of a member class template: its
// name, arguments and tokens.
void template_spec_member_body_release(void *record);

// A friend declaration of a class naming a specialization of a class
// template, kept in the template's friend_decls: the specialization's
// parameters (null for explicit arguments), its arguments and the class.
struct TemplateFriendDecl {
    Param *params;
    Param *args;
    Symbol *cls;
};
// Whether the instance is one that the declaration names.
bool template_friend_decl_matches(TemplateFriendDecl *f, Symbol *inst);
// Releases what a friend declaration record owns.
void template_friend_decl_release(void *record);
// A friend declaration's saved tokens that name a specialization of a
// function template ("f<>(int)", "f<char>(char)"): the instance is made and
// befriended by the class, and the tokens are freed. False, leaving the
// tokens alone, for any other friend declaration.
struct Token;
bool template_friend_function(Symbol *cls, Token *tokens);
// The "-XI" switch text: a name of an instance to generate, kept.
void template_option_instances(const char *text);
// The module's state back to its start.
void template_reset();
