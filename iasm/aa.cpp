// The associative array: lookup and deletion in bucket trees.
#include "iasm/aa.h"

#include <cstring>

#include "foundation/tk.h"

namespace {

// Hashes are computed in unsigned 32-bit arithmetic.
const char *cstring_name() { return "char*"; }
// The key argument is the address of a char pointer, not the text itself. Bytes are added as
// signed values, so 0x80 and above subtract; "ab" gives 97 * 11 + 98 = 1165.
uint32_t cstring_hash(const void *key)
{
    uint32_t h = 0;
    for (const char *p = *(const char *const *)key; *p; p++)
        h = h * 11 + (uint32_t)(int32_t)(signed char)*p;
    return h;
}
int cstring_equals(const void *a, const void *b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b) == 0;
}
int cstring_compare(const void *a, const void *b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

const char *pointer_name() { return "void*"; }
uint32_t pointer_hash(const void *key)
{
    // Only the low 32 bits survive, so distinct 64-bit pointers can share a hash; pointer_compare
    // then separates them by the full address.
    return (uint32_t)(uintptr_t) * (const void *const *)key;
}
int pointer_equals(const void *a, const void *b)
{
    return *(const void *const *)a == *(const void *const *)b;
}
int pointer_compare(const void *a, const void *b)
{
    uintptr_t x = (uintptr_t) * (const void *const *)a, y = (uintptr_t) * (const void *const *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

size_t pointer_key_size() { return sizeof(void *); }
void no_swap(const void *, const void *) {}

const KeyTypeInfo cstring_type = {cstring_name, cstring_hash, cstring_equals, cstring_compare,
                                  pointer_key_size, no_swap};
const KeyTypeInfo pointer_type = {pointer_name, pointer_hash, pointer_equals, pointer_compare,
                                  pointer_key_size, no_swap};

// Integer division drops the remainder: n = 20, a = 8 gives 27 / 8 * 8 = 24.
constexpr size_t round_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

// The link that points at the key's node (null when absent), with the
// key's hash.
AssocNode **find_link(AssocArray *aa, const void *key)
{
    // The modulo below needs a nonzero bucket_count, which both callers check first.
    uint32_t h = aa->keyti->hash(key);
    AssocNode **link = &aa->buckets[h % aa->bucket_count];
    while (AssocNode *n = *link) {
        int c = h < n->hash ? -1 : h > n->hash ? 1 : 0;
        // Keys are compared only when the full hashes match, since different hashes can share a
        // bucket.
        if (c == 0)
            c = aa->keyti->compare(key, (const char *)n + assoc_key_offset());
        if (c == 0)
            return link;
        // Keeping the address of the child field, not the child, lets assoc_delete overwrite the
        // bucket slot or parent link alike.
        link = c < 0 ? &n->left : &n->right;
    }
    return nullptr;
}

}  // namespace

const KeyTypeInfo *const aa_type_cstring = &cstring_type;
const KeyTypeInfo *const aa_type_pointer = &pointer_type;

size_t assoc_key_offset()
{
    return round_up(sizeof(AssocNode), alignof(void *));
}

size_t assoc_value_offset(const AssocArray *aa)
{
    return assoc_key_offset() + round_up(aa->keyti->key_size(), alignof(void *));
}

void *assoc_get(AssocArray *aa, const void *key)
{
    if (aa->bucket_count == 0)
        return nullptr;
    AssocNode **link = find_link(aa, key);
    // The result points into the node itself, so it is dangling once assoc_delete removes that
    // key.
    return link ? (char *)*link + assoc_value_offset(aa) : nullptr;
}

// A node with two children is replaced by its left subtree, and its right
// subtree hangs from the rightmost node of that left subtree.
void assoc_delete(AssocArray *aa, const void *key)
{
    if (aa->bucket_count == 0)
        return;
    AssocNode **link = find_link(aa, key);
    if (!link)
        return;
    AssocNode *n = *link;
    if (!n->left) {
        *link = n->right;
    } else if (!n->right) {
        *link = n->left;
    } else {
        // Everything in the left subtree orders before everything in the right one, so hanging the
        // right subtree from the left's largest node keeps the search order. The tree may grow
        // deeper.
        AssocNode *r = n->left;
        while (r->right)
            r = r->right;
        r->right = n->right;
        *link = n->left;
    }
    aa->nodes--;
    // Key and value lie inside the node's block and go with it; text that a key points to is not
    // released here.
    mem_release(n);
}
