// A small hash table keyed through a key type-information object: one for
// C-string keys and one for pointer keys.
#pragma once
#include <cstddef>
#include <cstdint>

// The operations of one key type, in their slot order.
struct KeyTypeInfo {
    const char *(*name)();
    uint32_t (*hash)(const void *key);
    int (*equals)(const void *a, const void *b);
    int (*compare)(const void *a, const void *b);
    size_t (*key_size)();
    void (*swap)(const void *a, const void *b);   // does nothing
};

extern const KeyTypeInfo *const aa_type_cstring;   // "char*"
extern const KeyTypeInfo *const aa_type_pointer;   // "void*"

// A node: children, the key's hash, the key (rounded up to a pointer's
// alignment), then the value, whose size only the table's user knows.
struct AssocNode {
    AssocNode *left;
    AssocNode *right;
    uint32_t hash;
};

// Each bucket is a binary tree ordered by the keys' hashes (unsigned: a
// smaller hash goes left) and, for equal hashes, by the key type's order.
struct AssocArray {
    const KeyTypeInfo *keyti;
    size_t nodes;
    AssocNode **buckets;
    size_t bucket_count;   // 0: the table holds nothing
};

// Where a node keeps its key and its value.
size_t assoc_key_offset();
size_t assoc_value_offset(const AssocArray *aa);

void *assoc_get(AssocArray *aa, const void *key);
void assoc_delete(AssocArray *aa, const void *key);
