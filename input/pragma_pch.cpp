// The macro table's part of the precompiled-header image.
#include "input/pragma_internal.h"

// ---------------------------------------------------------------------------
// Macro-table relocation for a precompiled-header image
//
// These routines run only when an image is written or loaded, which no
// switch of this tool enables.

PragmaImageRange &pragma_ph_range = pragma_state.ph_range;

static bool in_image(const void *p)
{
    return (uintptr_t)p - pragma_ph_range.base < pragma_ph_range.size;
}

template <typename T>
static void image_move(T **slot)
{
    if (*slot && in_image((const void *)*slot))
        *slot = (T *)((uintptr_t)*slot - (uintptr_t)pragma_ph_range.offset);
}

// Bucket trees are walked with an explicit stack, so that a degenerate
// tree of any depth is safe.
struct MacroWalk {
    MacroDef **items = nullptr;
    size_t count = 0, capacity = 0;

    void push(MacroDef *m)
    {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            items = (MacroDef **)heap_realloc_array(items, capacity, sizeof(MacroDef *));
        }
        items[count++] = m;
    }
    MacroDef *pop() { return items[--count]; }
    ~MacroWalk() { heap_free(items); }
};

// Calls fn on every entry of the tree, each before its links are followed,
// so that fn may relocate them.
template <typename Fn>
static void macro_tree_preorder(MacroDef *root, Fn fn)
{
    MacroWalk stack;
    if (root)
        stack.push(root);
    while (stack.count) {
        MacroDef *m = stack.pop();
        fn(m);
        if (m->right)
            stack.push(m->right);
        if (m->left)
            stack.push(m->left);
    }
}

// Calls fn on every entry of the tree in tree order.
template <typename Fn>
static void macro_tree_walk(MacroDef *root, Fn fn)
{
    MacroWalk stack;
    MacroDef *m = root;
    while (m || stack.count) {
        while (m) {
            stack.push(m);
            m = m->left;
        }
        m = stack.pop();
        fn(m);
        m = m->right;
    }
}

static MacroDef **&balance_work = pragma_state.balance_work;
static size_t &balance_capacity = pragma_state.balance_capacity;

static MacroDef *balanced_tree(MacroDef **items, size_t n)
{
    if (n == 0)
        return nullptr;
    size_t mid = n / 2;
    MacroDef *root = items[mid];
    root->left = balanced_tree(items, mid);
    root->right = balanced_tree(items + mid + 1, n - mid - 1);
    return root;
}

MacroDef **pragma_macro_table_balance()
{
    if (!pragma_macro_buckets)
        pragma_assert(PRAGMA_IE_balance_no_table);
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        MacroDef *root = pragma_macro_buckets[b];
        if (!root || (!root->left && !root->right))
            continue;
        size_t count = 0;
        macro_tree_walk(root, [&](MacroDef *) { count++; });
        if (count < 3)
            continue;
        if (count > balance_capacity) {
            balance_work = (MacroDef **)heap_realloc_array(balance_work, count, sizeof(MacroDef *));
            balance_capacity = count;
        }
        size_t filled = 0;
        macro_tree_walk(root, [&](MacroDef *m) {
            if (filled < count)
                balance_work[filled] = m;
            filled++;
        });
        if (filled != count)
            pragma_assert(PRAGMA_IE_balance_count);
        pragma_macro_buckets[b] = balanced_tree(balance_work, count);
    }
    return pragma_macro_buckets;
}

// The entries of a tree in tree order, in the work array; their count.
static size_t macro_tree_flatten(MacroDef *root)
{
    size_t count = 0;
    macro_tree_walk(root, [&](MacroDef *) { count++; });
    if (count > balance_capacity) {
        // The standard library's heap: a bucket may hold more entries than
        // one block of the front-end heap has room for.
        balance_work = (MacroDef **)heap_realloc_array(balance_work, count, sizeof(MacroDef *));
        balance_capacity = count;
    }
    size_t filled = 0;
    macro_tree_walk(root, [&](MacroDef *m) { balance_work[filled++] = m; });
    return count;
}

static size_t macro_tree_size(MacroDef *root)
{
    size_t count = 0;
    macro_tree_walk(root, [&](MacroDef *) { count++; });
    return count;
}

static void macro_recount_buckets()
{
    for (int b = 0; b < MACRO_BUCKETS; b++)
        pragma_bucket_sizes[b] = (uint32_t)macro_tree_size(pragma_macro_buckets[b]);
}

// The depth a tree of n entries may have: log to the base 3/2 of n,
// rounded down.  A deeper entry always has an ancestor whose subtree is
// out of balance.
static int macro_depth_limit(uint32_t n)
{
    int limit = 0;
    for (double x = 1.5; x <= n; x *= 1.5)
        limit++;
    return limit;
}

// Stores `m` in the place of its name: over the entry of that name, or at
// the empty link where the name belongs.  Headers define long runs of
// names in sorted order (FOO_1, FOO_2, ...), which would grow a bucket's
// tree into a list; so when a new entry lands deeper than a balanced
// tree of the bucket's size allows, the lowest subtree on its path that
// is out of balance (a child holding more than 2/3 of it) is rebuilt
// balanced.  The tree order stays the same, and so does every lookup's
// result; only the walks get shorter.
void macro_store(MacroDef *m)
{
    enum { PATH = 128 };
    uint32_t b = name_hash(m->name) % MACRO_BUCKETS;
    MacroDef **path[PATH];
    int depth = 0;
    MacroDef **link = &pragma_macro_buckets[b];
    while (MacroDef *e = *link) {
        int d = name_order(m->name, e->name);
        if (d == 0)
            break;
        if (depth < PATH)
            path[depth] = link;
        depth++;
        link = d < 0 ? &e->left : &e->right;
    }
    if (MacroDef *old = *link) {
        // The new entry takes the old one's place with its links.
        m->left = old->left;
        m->right = old->right;
        *link = m;
        return;
    }
    *link = m;
    uint32_t n = ++pragma_bucket_sizes[b];
    if (depth <= macro_depth_limit(n))
        return;
    if (depth <= PATH) {
        size_t size = 1;   // of the subtree below path[i], the path's side
        MacroDef *child = m;
        for (int i = depth - 1; i >= 0; i--) {
            MacroDef *u = *path[i];
            MacroDef *other = u->left == child ? u->right : u->left;
            size_t whole = size + 1 + macro_tree_size(other);
            if (3 * size > 2 * whole) {
                size_t count = macro_tree_flatten(u);
                *path[i] = balanced_tree(balance_work, count);
                return;
            }
            size = whole;
            child = u;
        }
    }
    // No subtree was out of balance: the bucket's count was behind (an
    // image's tree came in); the whole tree is rebuilt and counted.
    size_t count = macro_tree_flatten(pragma_macro_buckets[b]);
    pragma_macro_buckets[b] = balanced_tree(balance_work, count);
    pragma_bucket_sizes[b] = (uint32_t)count;
}

static void relocate_params(ListCell **link)
{
    for (; *link; link = &(*link)->next) {
        image_move(link);
        image_move((char **)&(*link)->data);
    }
}

// The pointers of one entry of an image.
static void relocate_entry(MacroDef *m)
{
    image_move(&m->left);
    image_move(&m->right);
    image_move(&m->file_next);
    image_move(&m->text);
    relocate_params(&m->params);
}

// Enters an image's entry into the current table in place of an entry of
// the same name, whose tree links it takes over.
static void enter_image_entry(MacroDef *m)
{
    MacroDef **slot = pragma_macro_slot(name_hash(m->name), m->name);
    MacroDef *old = *slot;
    if (old == m)
        return;
    if (old) {
        if (old->mflags & MAC_protected) {
            if (strict())
                err_preprocessor(MSG_already_defined, m->name);
            return;   // a protected entry keeps its place
        }
        if (strict() && (old->mflags & MAC_defined) &&
            (!old->text || !m->text || strcmp((const char *)old->text, (const char *)m->text)))
            err_preprocessor(MSG_already_defined, m->name);
        m->left = old->left;
        m->right = old->right;
    } else {
        m->left = m->right = nullptr;
    }
    macro_store(m);
}

void pragma_ph_relocate_macros(bool check, MacroDef *list)
{
    image_move(&list);
    for (MacroDef *m = list; m; m = m->file_next) {
        relocate_entry(m);
        if (check && !(m->mflags & MAC_protected))
            enter_image_entry(m);
    }
}

void token_list_relocate(Token **link)
{
    while (*link && in_image(*link)) {
        image_move(link);
        Token *t = *link;
        switch (t->code) {
        case tok_string:
        case tok_filename:
            image_move(&t->string);
            break;
        case tok_ident:
            image_move(&t->ident);
            break;
        case tok_symbol:
            image_move(&t->symbol);
            break;
        default:
            break;
        }
        image_move(&t->pos.Sfilptr);
        link = &t->next;
    }
}

void pragma_ph_swap_macro_table(MacroDef **buckets)
{
    image_move(&buckets);
    if (!buckets)
        pragma_assert(PRAGMA_IE_swap_no_table);
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        image_move(&buckets[b]);
        // The links are moved before the walk follows them.
        macro_tree_preorder(buckets[b], [](MacroDef *m) { relocate_entry(m); });
    }
    MacroDef **replaced = pragma_macro_buckets;
    pragma_macro_buckets = buckets;
    macro_recount_buckets();
    if (!replaced)
        return;
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        macro_tree_walk(replaced[b], [](MacroDef *m) {
            if ((m->mflags & (MAC_defined | MAC_protected)) != MAC_defined || m->params)
                return;
            MacroDef **slot = pragma_macro_slot(name_hash(m->name), m->name);
            if (*slot && (*slot)->params) {
                // A function-like entry of the image gives way to the plain one.
                MacroDef *n = entry_replacing(*slot, m->name);
                n->mflags |= MAC_defined | MAC_object_like;
                n->text = m->text ? (unsigned char *)pool_strdup((const char *)m->text) : nullptr;
                *slot = n;
                return;
            }
            pragma_define_macro((const char *)m->text, m->name);
        });
    }
}
