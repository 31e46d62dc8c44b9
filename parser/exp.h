// The operator levels of the expression parser: comma, assignment,
// conditional and the binary levels down to the unary operators, plus the
// minimal primary and postfix levels they stand on.
#pragma once
#include <cstdint>

struct ExprNode;

extern int32_t exp_assign_depth;          // exp_assign activations in progress
extern unsigned char exp_in_const_expr;   // set while exp_const_assign runs
extern unsigned char exp_in_template_args; // nonzero: ">" ends the relational level
extern unsigned char exp_address_operand; // operand of unary "&" is being parsed
extern unsigned char exp_in_sizeof;       // unevaluated operand is being parsed

ExprNode *exp_comma();
ExprNode *exp_assign();
ExprNode *exp_const_assign();
ExprNode *exp_conditional();
ExprNode *exp_logical(unsigned op);       // op_oror or op_andand
ExprNode *exp_or();
ExprNode *exp_xor();
ExprNode *exp_and();
ExprNode *exp_equality();
ExprNode *exp_relational();
ExprNode *exp_shift();
ExprNode *exp_additive();
ExprNode *exp_multiplicative();
ExprNode *exp_unary();
ExprNode *exp_sizeof(int keyword);

// Primary and postfix expressions (defined with the conversion engine). Only constants, string literals, names
// of variables and enumerators, and parenthesised expressions are parsed
// so far; no postfix operator is applied yet.
ExprNode *exp_primary();
ExprNode *exp_postfix(ExprNode *e);
