// The scope stack: levels and masks, definition, the C++ filter, using-
// directives with merged overload sets, and the spelling search.
#include "tests/unit/support/fixtures.h"

#include "foundation/err.h"
#include "include/type.h"
#include "parser/nspace.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;

// Checks how names are entered in and looked up from the scope stack, by comparing the pointers
// that lookups return with the symbols a test created. A test picks the language, pushes the
// global levels and then body, block, namespace or class levels on top, because a definition needs
// a level of its kind to go to. Small factories build symbols that stand in no level yet; the test
// adds them or reaches them through a using-directive. The tests share scope_stack, settings,
// err_count and sym_seq_limit, which the fixture puts back around each one. Messages are read from
// captured stdout, while fatal errors run in a child process whose stdout is sent to stderr, where
// the exit matcher looks.
class ScopeTest : public testsupport::FrontEndTest {
protected:

    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Several tests provoke messages on purpose; the high limit keeps their number from
        // mattering.
        settings.max_errors = 1 << 30;
        err_count = 0;
        // The largest possible number, so no symbol counts as created after the limit until a test
        // lowers it.
        sym_seq_limit = ~0u;
    }

    void TearDown() override
    {
        // Tests may end with levels still pushed. The stack is tested before each pop because
        // popping an empty one is an internal error, and the levels go before the base fixture is
        // taken down.
        while (scope_stack)
            scopestack_pop();
        sym_seq_limit = ~0u;
        FrontEndTest::TearDown();
        err_count = 0;
    }

    // Call this before pushing levels: which standard levels are pushed depends on the language at
    // that moment.
    static void cpp(bool on) { testsupport::set_cplusplus(on); }

    // The function type makes sym_create attach a function record, which functions_of and the
    // overload chains read through finfo.
    static Symbol *func(const char *name)
    {
        return sym_create(name, sc_global, typenode_new_with_next(ty_cfunc, typenode_new(ty_int)));
    }

    static Symbol *var(const char *name)
    {
        return sym_create(name, sc_global, typenode_new(ty_int));
    }

    // A null member gives an empty namespace. The namespace itself is not entered in a level; the
    // test pushes it, enters it or names it in a directive.
    static Symbol *namespace_with(const char *name, Symbol *member)
    {
        Symbol *ns = sym_create(name, sc_namespace, nullptr);
        if (member)
            nspace_insert(ns, member);
        return ns;
    }

    // The null root is an empty tree that the first definition starts, and sym_tree_find is the
    // function that searches the level.
    static void push_block()
    {
        scopestack_push(nullptr, sym_tree_find, SCOPE_block);
    }

    // The functions an overload set stands for, in chain order.
    static std::vector<Symbol *> functions_of(Symbol *chain)
    {
        std::vector<Symbol *> out;
        // An alias entry is replaced by the function it points to, so the result can be compared
        // with the pointers the test made. Each entry must have a function record, as finfo is
        // read unchecked; a null chain gives an empty vector.
        for (Symbol *c = chain; c; c = c->finfo->next_overload)
            out.push_back(c->sclass == sc_funcalias ? c->finfo->alias_of : c);
        return out;
    }
};

// ---------------------------------------------------------------------------
// Levels, masks and definition

TEST_F(ScopeTest, CTagAndVariableLiveInDifferentLevels)
{
    cpp(false);
    sym_push_global_levels();
    Symbol *t = scopestack_define("s", SCOPE_c_file_tags, sc_struct);
    // Capture starts after the tag is in, so the empty text speaks for the second definition
    // alone.
    testing::internal::CaptureStdout();
    Symbol *v = scopestack_define("s", SCOPE_global, sc_global);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One spelling gives two answers by mask: the ordinary C mask yields the variable, and the tag
    // levels yield the struct.
    EXPECT_EQ(scopestack_lookup("s", SCOPE_mask_c), v);
    EXPECT_EQ(scopestack_lookup("s", SCOPE_c_func_tags | SCOPE_c_file_tags), t);
}

TEST_F(ScopeTest, InnerLevelsHideOuterOnesAndMasksSkipLevels)
{
    for (bool on : {false, true}) {
        cpp(on);
        sym_push_global_levels();
        Symbol *outer = scopestack_define("x", SCOPE_global, sc_global);
        sym_push_body_levels();
        push_block();
        Symbol *inner = scopestack_define("x", SCOPE_block, sc_auto);
        ScopeLevel *where = nullptr;
        // Mask 0x7 admits both levels that hold x, and the search goes from the innermost
        // outwards, so the block's symbol wins. Narrowing the mask to SCOPE_global passes over the
        // block and gives the outer one.
        EXPECT_EQ(scopestack_lookup_full("x", 0x7, &where), inner);
        EXPECT_EQ(where, scope_stack);
        EXPECT_EQ(scopestack_lookup_full("x", SCOPE_global, &where), outer);
        EXPECT_EQ(where->kind, SCOPE_global);
        // The variable still holds the global level from the call before; a miss has to reset it
        // to null, or a caller would take the old level for the answer.
        EXPECT_EQ(scopestack_lookup_full("nothing", 0x7, &where), nullptr);
        EXPECT_EQ(where, nullptr);

        // The first matching level only, then onward from a level.
        EXPECT_EQ(scopestack_lookup_first("x", SCOPE_function), nullptr);
        // The cursor starts null, which means the top of the stack. Each call leaves it at the
        // level it found and the next call goes on outside that level, so the results are inner,
        // outer, null, with the cursor null again at the end.
        ScopeLevel *at = nullptr;
        EXPECT_EQ(scopestack_lookup_next("x", 0x7, &at), inner);
        EXPECT_EQ(scopestack_lookup_next("x", 0x7, &at), outer);
        EXPECT_EQ(scopestack_lookup_next("x", 0x7, &at), nullptr);
        EXPECT_EQ(at, nullptr);

        // Levels come off in reverse order: the block, the body levels, then the two global ones.
        // The stack must be empty for the second language, since sym_push_global_levels refuses to
        // run on top of existing levels.
        scopestack_pop();
        sym_pop_body_levels();
        scopestack_pop();
        scopestack_pop();
    }
}

TEST_F(ScopeTest, LevelQueries)
{
    cpp(true);
    // Asked before a level exists: an empty stack has no namespace root and must give null rather
    // than fail.
    EXPECT_EQ(scopestack_namespace_root(), nullptr);
    sym_push_global_levels();
    Symbol *ns = namespace_with("N", nullptr);
    scopestack_push_symbol(ns);
    EXPECT_EQ(scopestack_namespace_root(), ns);
    EXPECT_FALSE(scopestack_in_template());
    scopestack_push(nullptr, sym_tree_find, SCOPE_template_params);
    EXPECT_TRUE(scopestack_in_template());
    ScopeLevel *saved = scope_stack;
    // The template level on top matches neither kind, so it is passed over, and the namespace is
    // nearer than the global level, so it is the one returned.
    EXPECT_EQ(scopestack_find_level(SCOPE_global | SCOPE_namespace)->root, ns);
    scopestack_pop_n(2);
    EXPECT_EQ(scope_stack->kind, SCOPE_global);
    // A saved top made current again.
    ScopeLevel *global = scope_stack;
    // Changing the top does not pop: the global level stays alive and can be put back. It must be
    // put back before the test ends, or the fixture would start popping below it and leave it
    // behind.
    scopestack_set_top(global->outer);
    EXPECT_EQ(scope_stack->kind, SCOPE_cpp_file_tags);
    scopestack_set_top(global);
    (void)saved;
}

TEST_F(ScopeTest, RedefinitionCheckAgainstTheNextLevel)
{
    cpp(false);
    sym_push_global_levels();
    sym_push_body_levels();
    scopestack_define("p", SCOPE_function, sc_parameter);
    // SCOPE_check_outer makes definitions in this block look at the next level out as well. There
    // q is unknown and passes silently, while p is a parameter and is reported, although the block
    // itself holds no p.
    scopestack_push(nullptr, sym_tree_find, SCOPE_block | SCOPE_check_outer);
    testing::internal::CaptureStdout();
    scopestack_define("q", SCOPE_block, sc_auto);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    scopestack_define("p", SCOPE_block, sc_auto);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("'p' is already defined"), std::string::npos) << out;
}

TEST_F(ScopeTest, ExternInAFunctionLevelBelongsToTheNamespace)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *ns = namespace_with("N", nullptr);
    nspace_enter(ns);
    sym_push_body_levels();
    Symbol *e = scopestack_define("e", SCOPE_function, sc_extern);
    // An extern declared inside a function names something outside it, so its scope is N. The auto
    // variable defined next in the same level gets no scope.
    EXPECT_EQ(e->scope, ns);
    Symbol *a = scopestack_define("a", SCOPE_function, sc_auto);
    EXPECT_EQ(a->scope, nullptr);
    // A definition in a namespace level enters the namespace.
    scopestack_pop();
    // In C++ the body is a single level, so one pop brings N's level back to the top. The new
    // symbol then gets N as its scope and can be found in N's own member tree.
    Symbol *m = scopestack_define("m", SCOPE_namespace, sc_global);
    EXPECT_EQ(m->scope, ns);
    EXPECT_EQ(sym_tree_find("m", ns->ns_members), m);
}

TEST_F(ScopeTest, InternalErrors)
{
    cpp(true);
    // Each case runs in a child process, so whatever it does to the stack does not reach the next
    // one. The first four run with no level pushed; among them scopestack_push_symbol is handed a
    // variable instead of a namespace, and scopestack_add_using a null level.
    EXPECT_EXIT((stdout_to_stderr(), scopestack_pop()), ::testing::ExitedWithCode(1),
                "Internal error: scope 76\n");
    EXPECT_EXIT((stdout_to_stderr(), scopestack_add(var("v"), SCOPE_global)), ::testing::ExitedWithCode(1),
                "Internal error: scope 367\n");
    EXPECT_EXIT((stdout_to_stderr(), scopestack_push_symbol(var("v"))), ::testing::ExitedWithCode(1),
                "Internal error: scope 156\n");
    EXPECT_EXIT((stdout_to_stderr(), scopestack_add_using(namespace_with("N", nullptr), nspace_lookup_member,
                                                          SCOPE_namespace, nullptr)),
                ::testing::ExitedWithCode(1), "Internal error: scope 409\n");
    sym_push_global_levels();
    ScopeLevel *top = scope_stack;
    // The level is made its own outer one, so a search for an absent name would go round forever.
    // The link is changed inside the child; in the parent it would keep the fixture's pop loop
    // from ending.
    EXPECT_EXIT((stdout_to_stderr(), top->outer = top, scopestack_lookup("x", SCOPE_global)),
                ::testing::ExitedWithCode(1), "Internal error: scope 296\n");
    Symbol *cls = sym_create("C", sc_struct, nullptr);
    cls->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
    // With a class level on top, scopestack_add for SCOPE_class is refused. Other tests here put
    // members straight into member_table instead.
    scopestack_push_class(cls);
    EXPECT_EXIT((stdout_to_stderr(), scopestack_add(var("v"), SCOPE_class)), ::testing::ExitedWithCode(1),
                "Internal error: scope 378\n");
}

// ---------------------------------------------------------------------------
// The C++ filter

TEST_F(ScopeTest, TagMaskYieldsTheHiddenTagAndAliasesAreFollowed)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *t = sym_create("s", sc_struct, nullptr);
    t->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
    scopestack_add(t, SCOPE_global);
    // The variable takes the tag's place in the same level, and the tag stays reachable through
    // v->hidden. SCOPE_want_tag makes the lookup return that hidden tag instead of the variable.
    Symbol *v = scopestack_define("s", SCOPE_global, sc_global);
    ASSERT_EQ(v->hidden, t);
    EXPECT_EQ(scopestack_lookup("s", SCOPE_mask_cpp), v);
    EXPECT_EQ(scopestack_lookup("s", SCOPE_mask_cpp | SCOPE_want_tag), t);

    Symbol *target = var("target");
    Symbol *al = scopestack_define("al", SCOPE_global, sc_alias);
    // The target is set after the definition but before the first lookup, which follows it.
    // SCOPE_no_filter gives the alias itself.
    al->alias_target = target;
    EXPECT_EQ(scopestack_lookup("al", SCOPE_mask_cpp), target);
    EXPECT_EQ(scopestack_lookup_first("al", SCOPE_global), target);
    EXPECT_EQ(scopestack_lookup_first("al", SCOPE_global | SCOPE_no_filter), al);
}

TEST_F(ScopeTest, LaterNamesAreHiddenFromTemplateReplays)
{
    cpp(true);
    sym_push_global_levels();
    // Symbols created from here on have numbers above the limit: if the counter stands at 100, the
    // limit becomes 100, "later" gets 101 and later_fn 102.
    sym_seq_limit = sym_next_seq++;   // the template takes a number of its own
    scopestack_add(var("later"), SCOPE_global);
    Symbol *f = func("later_fn");
    scopestack_add(f, SCOPE_global);
    settings.flags4 |= CFG4_opt_Ad;
    EXPECT_EQ(scopestack_lookup("later", SCOPE_mask_cpp), nullptr);
    // The function's number is past the limit too, yet it is found; the variable beside it is not.
    EXPECT_EQ(scopestack_lookup("later_fn", SCOPE_mask_cpp), f);
    // Also for names reached through a using-directive of a global level.
    Symbol *ns = namespace_with("N", var("via"));
    scopestack_add_using(ns, nspace_lookup_member, SCOPE_namespace, scope_stack);
    EXPECT_EQ(scopestack_lookup("via", SCOPE_mask_cpp), nullptr);
    // Not in other levels, and not without the setting.
    push_block();
    Symbol *local = scopestack_define("local", SCOPE_block, sc_auto);
    EXPECT_EQ(scopestack_lookup("local", SCOPE_mask_cpp | SCOPE_block), local);
    settings.flags4 &= ~CFG4_opt_Ad;
    EXPECT_NE(scopestack_lookup("later", SCOPE_mask_cpp), nullptr);
}

TEST_F(ScopeTest, TypeOnlyMaskPassesOverOtherNames)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *cls = sym_create("T", sc_struct, nullptr);
    cls->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
    Symbol *outer = sym_create("T", sc_typedef, typenode_new(ty_struct));
    // The outer T is a typedef of a class, through the tag of its struct type, so it passes the
    // types-only mask. The inner T names plain int and does not.
    outer->type->tag = cls;
    scopestack_add(outer, SCOPE_global);
    push_block();
    scopestack_add(sym_create("T", sc_typedef, typenode_new(ty_int)), SCOPE_block);
    EXPECT_EQ(scopestack_lookup("T", SCOPE_mask_cpp | SCOPE_block)->type->ty, ty_int);
    EXPECT_EQ(scopestack_lookup("T", SCOPE_mask_cpp | SCOPE_block | SCOPE_types_only), outer);
    push_block();
    Symbol *al = scopestack_define("T", SCOPE_block, sc_alias);
    // An alias is judged by its target: with a class behind it the lookup returns that class. Once
    // it points at a variable it no longer counts, and the search goes on past the int typedef to
    // the outermost T.
    al->alias_target = cls;
    EXPECT_EQ(scopestack_lookup("T", SCOPE_mask_cpp | SCOPE_block | SCOPE_types_only), cls);
    al->alias_target = var("T");
    EXPECT_EQ(scopestack_lookup("T", SCOPE_mask_cpp | SCOPE_block | SCOPE_types_only), outer);
}

// ---------------------------------------------------------------------------
// Using-directives

TEST_F(ScopeTest, FunctionsFromTwoDirectivesFormOneOverloadSet)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *f1 = func("f"), *f2 = func("f");
    Symbol *n1 = namespace_with("N1", f1), *n2 = namespace_with("N2", f2);
    sym_push_body_levels();
    push_block();
    ScopeLevel *block = scope_stack;
    scopestack_add_using(n1, nspace_lookup_member, SCOPE_namespace, block);
    scopestack_add_using(n2, nspace_lookup_member, SCOPE_namespace, block);

    testing::internal::CaptureStdout();
    Symbol *f = scopestack_lookup("f", SCOPE_mask_cpp | SCOPE_block);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(f, nullptr);
    // The set is headed by an alias, not by f1 or f2. The test accepts the two functions in either
    // order.
    EXPECT_EQ(f->sclass, sc_funcalias);
    std::vector<Symbol *> set = functions_of(f);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NE(set[0], set[1]);
    EXPECT_TRUE((set[0] == f1 && set[1] == f2) || (set[0] == f2 && set[1] == f1));
    // The alias lives in the block that holds the directives.
    EXPECT_EQ(sym_tree_find("f", block->root), f);
    // Asking again gives the same set.
    EXPECT_EQ(scopestack_lookup("f", SCOPE_mask_cpp | SCOPE_block), f);
    // The first lookup left aliases in the block's tree; the second must not add the same
    // functions again.
    EXPECT_EQ(functions_of(f).size(), 2u);

    // Leaving the block undoes the directives and drops the alias with it.
    scopestack_pop();
    EXPECT_EQ(scopestack_lookup("f", SCOPE_mask_cpp), nullptr);
    // A directive written in a block hangs its link on an outer level, so popping the block has to
    // clear links from levels that remain on the stack.
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        EXPECT_EQ(l->using_next, nullptr);
}

TEST_F(ScopeTest, VariableAndFunctionFromDirectivesAreAmbiguous)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *v = var("g");
    Symbol *n1 = namespace_with("N1", v), *n2 = namespace_with("N2", func("g"));
    push_block();
    scopestack_add_using(n2, nspace_lookup_member, SCOPE_namespace, scope_stack);
    scopestack_add_using(n1, nspace_lookup_member, SCOPE_namespace, scope_stack);
    // The newest directive heads the chain: N1 is searched first.
    testing::internal::CaptureStdout();
    Symbol *g = scopestack_lookup("g", SCOPE_mask_cpp | SCOPE_block);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ambiguous reference to symbol"), std::string::npos) << out;
    EXPECT_NE(out.find("Had: N1::g"), std::string::npos) << out;
    EXPECT_NE(out.find("and: N2::g"), std::string::npos) << out;
    // The lookup reports the clash but still returns a symbol, the one it found first.
    EXPECT_EQ(g, v);
    // Without the namespace bit the links are not searched.
    EXPECT_EQ(scopestack_lookup("g", (SCOPE_mask_cpp | SCOPE_block) & ~SCOPE_namespace), nullptr);
}

TEST_F(ScopeTest, DirectiveTargetsTheLevelOfAnEnclosingNamespace)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *outer = namespace_with("O", nullptr);
    Symbol *inner = namespace_with("I", var("w"));
    nspace_insert(outer, inner);
    nspace_enter(outer);
    ScopeLevel *outer_level = scope_stack;
    Symbol *other = namespace_with("X", nullptr);
    nspace_enter(other);
    push_block();
    ScopeLevel *block = scope_stack;
    scopestack_add_using(inner, nspace_lookup_member, SCOPE_namespace, block);
    // The link goes to O's level (O encloses I), not to X's or the global one.
    ASSERT_NE(outer_level->using_next, nullptr);
    EXPECT_EQ(outer_level->using_next->root, inner);
    EXPECT_EQ(outer_level->outer->using_next, nullptr);
    EXPECT_NE(scopestack_lookup("w", SCOPE_mask_cpp | SCOPE_block), nullptr);
    scopestack_pop();
    // The block that held the directive is gone, so its link leaves O's level, although O's level
    // is still on the stack.
    EXPECT_EQ(outer_level->using_next, nullptr);
}

TEST_F(ScopeTest, AFunctionOfTheLevelItselfCarriesTheMergedSet)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *own = func("h");
    scopestack_add(own, SCOPE_global);
    Symbol *other = func("h");
    scopestack_add_using(namespace_with("N", other), nspace_lookup_member, SCOPE_namespace, scope_stack);
    Symbol *h = scopestack_lookup("h", SCOPE_mask_cpp);
    // Here the level has an h of its own, so that function is returned rather than an alias, and
    // the one from N follows it in the chain. The order is therefore certain: own, then other.
    EXPECT_EQ(h, own);
    std::vector<Symbol *> set = functions_of(h);
    EXPECT_EQ(set, (std::vector<Symbol *>{own, other}));
}

// ---------------------------------------------------------------------------
// Spelling and enclosing scopes

TEST_F(ScopeTest, SpellingSearchSuggestsAVisibleName)
{
    cpp(false);
    sym_push_global_levels();
    Symbol *counter = scopestack_define("counter", SCOPE_global, sc_global);
    // "countr" lacks one letter of "counter" and "cuonter" has two neighbours swapped; both are
    // near enough. "zzzzzz" is near nothing and gives null.
    EXPECT_EQ(scopestack_spelling_search("countr", SCOPE_mask_c), counter);
    EXPECT_EQ(scopestack_spelling_search("cuonter", SCOPE_mask_c), counter);
    EXPECT_EQ(scopestack_spelling_search("zzzzzz", SCOPE_mask_c), nullptr);
    EXPECT_EQ(scopestack_spelling_search("countr", SCOPE_c_file_tags), nullptr);
    // Under many empty block levels the nearest level that holds a candidate
    // gives it, and a name outside the mask stays unseen.
    for (int i = 0; i < 500; i++)
        scopestack_push(nullptr, sym_tree_find, SCOPE_block);
    Symbol *inner = scopestack_define("countr2", SCOPE_block, sc_auto);
    for (int i = 0; i < 500; i++)
        scopestack_push(nullptr, sym_tree_find, SCOPE_block);
    // "countr2" is also one edit away and lies further in, but SCOPE_mask_c does not admit block
    // levels, so the global name is suggested. Adding SCOPE_block in the next check brings it into
    // view.
    EXPECT_EQ(scopestack_spelling_search("countr", SCOPE_mask_c), counter);
    EXPECT_EQ(scopestack_spelling_search("countr3", SCOPE_mask_c | SCOPE_block), inner);
    EXPECT_EQ(scopestack_spelling_search("countr3", SCOPE_global), counter) << "two edits away";
    EXPECT_EQ(scopestack_spelling_search("countr3", SCOPE_c_file_tags), nullptr);
    // The 1000 block levels and the global level; the C tag level is left for the fixture to pop.
    scopestack_pop_n(1001);
}

TEST_F(ScopeTest, EnclosingScopesArePushedOutermostFirst)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *ns = namespace_with("N", nullptr);
    Symbol *cls = sym_create("C", sc_struct, nullptr);
    cls->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
    nspace_insert(ns, cls);
    Symbol *member = sym_create("mem", sc_member, nullptr);
    sym_tree_insert(&cls->sinfo->member_table, member);
    // Set by hand, because here the member goes into the class through sym_tree_insert. The chain
    // of scopes is then fn, mem, C, N.
    member->scope = cls;
    Symbol *fn = func("fn");
    fn->scope = member;   // a function: not an enclosing class or namespace

    // The walk goes outwards from fn, leaves out mem, which is no class or namespace, and lists
    // the rest in reverse: N, then C. The caller owns the cells and releases them.
    ListCell *list = scopestack_enclosing_list(fn);
    ASSERT_EQ(list_length(list), 2);
    EXPECT_EQ(list->data, ns);
    EXPECT_EQ(list->next->data, cls);
    list_release(&list);

    // The result is the number of levels pushed, which is what must be handed to scopestack_pop_n
    // afterwards. N goes first, so C ends on top.
    EXPECT_EQ(scopestack_push_enclosing(member), 2);
    EXPECT_EQ(scope_stack->kind, SCOPE_class);
    EXPECT_EQ(scope_stack->outer->kind, SCOPE_namespace);
    EXPECT_EQ(scopestack_lookup("mem", SCOPE_mask_cpp | SCOPE_class), member);
    EXPECT_EQ(scopestack_lookup("C", SCOPE_mask_cpp), cls);
    scopestack_pop_n(2);
    EXPECT_EQ(scope_stack->kind, SCOPE_global);
}

}  // namespace
