// Templates.
//
// Template declarations are not parsed yet, so no class-template instance,
// template parameter or bound value parameter can exist: completing a tag
// and substituting into a type or an expression leave their argument as it
// is.
#include "parser/template.h"

#include "foundation/util.h"
#include "repr/scope.h"
#include "repr/symbol.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    TEMPLATE_IE_template_push_args = 35,
    TEMPLATE_IE_template_pop_args = 41,
    TEMPLATE_IE_template_explicit_fn_args = 49,
    TEMPLATE_IE_template_class_instance = 54,
    TEMPLATE_IE_template_class_type = 60,
    TEMPLATE_IE_template_parse_declaration = 66,
    TEMPLATE_IE_template_match_function = 9101,
    TEMPLATE_IE_template_more_specialized = 9102,
    TEMPLATE_IE_template_function_instance = 9103,
    TEMPLATE_IE_template_find_same_signature = 9104,
};

[[noreturn]] static void template_assert(int line)
{
    fatal_internal_error("template", line);
}

void template_complete_class(Symbol *)
{
}

TypeNode *template_subst_type(TypeNode *type, Param *, Param *, int)
{
    return type;
}

ExprNode *template_expr_subst(ExprNode *e, Param *)
{
    return e;
}

// Binding arguments needs class-template instances, which cannot exist yet.
void template_push_args(Param *, Param *)
{
    template_assert(TEMPLATE_IE_template_push_args);
}

void template_pop_args()
{
    if (!scope_stack || !(scope_stack->kind & SCOPE_template_args))
        template_assert(TEMPLATE_IE_template_pop_args);
    sym_free_tree((Symbol *)scopestack_pop());
}

// Explicit arguments and instances need template declarations, which are
// not parsed yet.
Param *template_explicit_fn_args(Symbol *)
{
    template_assert(TEMPLATE_IE_template_explicit_fn_args);
}

Symbol *template_class_instance(Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_class_instance);
}

// Class-template types need template declarations, which are not parsed yet.
TypeNode *template_class_type(Symbol *)
{
    template_assert(TEMPLATE_IE_template_class_type);
}

// Template declarations are not parsed yet.
void template_parse_declaration(Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_parse_declaration);
}

// Function templates are not declared yet, so no candidate of overload
// resolution is one and these are never reached.
void template_match_function(Match *, TypeNode *, Symbol *, Param *, Match *, int, Param *, Param **)
{
    template_assert(TEMPLATE_IE_template_match_function);
}

int template_more_specialized(Symbol *, Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_more_specialized);
}

Symbol *template_function_instance(Symbol *, Param *, int, int, Param *, Symbol *)
{
    template_assert(TEMPLATE_IE_template_function_instance);
}

Symbol *template_find_same_signature(Symbol *, Param *, TypeNode *, Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_find_same_signature);
}
