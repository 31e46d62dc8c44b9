// The associative array and the fixup flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/tk.h"
#include "iasm/aa.h"
#include "iasm/cgen_fixup.h"
#include "include/symbol.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

// Checks the associative array's key types, lookup and deletion, then the fixup flush that uses
// such an array keyed by symbol address. The tests build the bucket trees by hand through Table,
// so lookup and deletion are checked against a layout made independently of them. Keys are passed
// by address throughout, which is why even a string is hashed through a pointer to its pointer.
// The flush tests hang a Fixup chain on a symbol's entry, flush it, and compare the recorded bytes
// and references.
uint32_t hash_of(const char *s)
{
    return aa_type_cstring->hash(&s);
}

// Bucket trees built in the order the lookup searches them: by hash
// (unsigned), then by the key type's ordering.
struct Table {
    AssocArray aa{};
    std::vector<AssocNode *> buckets;

    // The array borrows the vector's storage, so the vector must not be resized, and a copied
    // Table would still point at the buckets of the original.
    Table(const KeyTypeInfo *ti, size_t n) : buckets(n, nullptr)
    {
        aa.keyti = ti;
        aa.buckets = buckets.data();
        aa.bucket_count = n;
    }

    // Returns the address of the zeroed value space for the caller to fill. Duplicates are not
    // looked for: an equal key would go to the right as a second node, and walk would then report
    // the tree as unordered.
    void *insert(const void *key, size_t value_size)
    {
        // A node is laid out as header, key, value; where the value starts depends on the key
        // type, so it is asked for and not computed here.
        size_t vo = assoc_value_offset(&aa);
        auto *n = (AssocNode *)mem_alloc_zeroed(vo + value_size);
        n->hash = aa.keyti->hash(key);
        memcpy((char *)n + assoc_key_offset(), key, aa.keyti->key_size());
        AssocNode **link = &aa.buckets[n->hash % aa.bucket_count];
        while (*link) {
            AssocNode *p = *link;
            // The hashes are compared, not subtracted: a 32-bit difference of unsigned values can
            // have the wrong sign when they lie far apart.
            int c = n->hash < p->hash ? -1 : n->hash > p->hash ? 1 : 0;
            if (c == 0)
                c = aa.keyti->compare(key, (char *)p + assoc_key_offset());
            // Following the address of the link lets an empty bucket and a missing child be filled
            // by the same store after the loop.
            link = c < 0 ? &p->left : &p->right;
        }
        *link = n;
        aa.nodes++;
        return (char *)n + vo;
    }

    // Keys of a tree in order, checking the order on the way.
    void walk(AssocNode *n, std::vector<const void *> &keys, bool &ordered, AssocNode *&prev)
    {
        // An in-order walk: prev carries the last visited node across the recursion, so each node
        // is compared with its true predecessor and not just with its parent.
        if (!n)
            return;
        walk(n->left, keys, ordered, prev);
        if (prev) {
            int c = prev->hash < n->hash ? -1 : prev->hash > n->hash ? 1 : 0;
            if (c == 0)
                c = aa.keyti->compare((char *)prev + assoc_key_offset(), (char *)n + assoc_key_offset());
            // Once false it stays false, and equal neighbours count as a failure too.
            ordered = ordered && c < 0;
        }
        prev = n;
        // Reads the key as a pointer, which fits the pointer-sized keys used here.
        keys.push_back(*(const void **)((char *)n + assoc_key_offset()));
        walk(n->right, keys, ordered, prev);
    }
};

TEST(AssocArrayTest, KeyTypesHashCompareAndName)
{
    // Each step multiplies by 11 and adds the next character, giving 1165 here.
    EXPECT_EQ(hash_of("ab"), 97u * 11 + 98);
    EXPECT_EQ(hash_of(""), 0u);
    // Characters are signed bytes and the arithmetic wraps in 32 bits.
    EXPECT_EQ(hash_of("\xFF"), 0xFFFFFFFFu);
    // Forty characters overflow 32 bits many times over, so the wrapping itself is tested.
    std::string longer(40, 'z');
    uint32_t h = 0;
    for (char c : longer)
        h = h * 11u + (uint32_t)c;
    EXPECT_EQ(hash_of(longer.c_str()), h);
    EXPECT_STREQ(aa_type_cstring->name(), "char*");
    EXPECT_STREQ(aa_type_pointer->name(), "void*");
    const char *a = "abc", *b = "abd";
    EXPECT_LT(aa_type_cstring->compare(&a, &b), 0);
    EXPECT_EQ(aa_type_cstring->equals(&a, &a), 1);
    EXPECT_EQ(aa_type_cstring->equals(&a, &b), 0);
    // Read as a signed 32-bit number, the second address would be negative and sort first.
    void *p = (void *)0x1000, *q = (void *)0x80000000u;
    EXPECT_EQ(aa_type_pointer->compare(&p, &q), -1);   // unsigned
    EXPECT_EQ(aa_type_pointer->compare(&q, &p), 1);
    EXPECT_EQ(aa_type_pointer->compare(&p, &p), 0);
    EXPECT_EQ(aa_type_pointer->hash(&p), 0x1000u);
}

int hash_calls = 0;
uint32_t counting_hash(const void *key)
{
    hash_calls++;
    return aa_type_pointer->hash(key);
}

TEST(AssocArrayTest, AnEmptyTableAnswersWithoutHashing)
{
    // A copy is changed, so the shared pointer key type keeps its own hash function for the other
    // tests.
    KeyTypeInfo counting = *aa_type_pointer;
    counting.hash = counting_hash;
    // With no buckets, taking the hash modulo the bucket count would divide by zero, so both calls
    // must return before that.
    AssocArray aa{&counting, 0, nullptr, 0};
    void *key = &aa;
    EXPECT_EQ(assoc_get(&aa, &key), nullptr);
    assoc_delete(&aa, &key);
    EXPECT_EQ(hash_calls, 0);
}

class AssocTreeTest : public testsupport::FrontEndTest {};

TEST_F(AssocTreeTest, DeletingKeepsEveryOtherKeyReachableAndOrdered)
{
    // One bucket, so every key shares one tree; the insertion order makes
    // the root's two subtrees deep on both sides.
    Table t(aa_type_pointer, 1);
    // With hashes that follow the key values, 50 is the root, 30 and 70 are its children, 40 holds
    // 35 and 45, and 60 holds 65.
    std::vector<uintptr_t> keys = {50, 30, 70, 20, 40, 60, 80, 35, 45, 65};
    for (uintptr_t k : keys) {
        void *key = (void *)k;
        *(uintptr_t *)t.insert(&key, sizeof(uintptr_t)) = k * 2;
    }
    // In the tree as built, 50 and 30 have two children each while 80 and 45 are leaves, so both
    // kinds of removal are covered.
    for (uintptr_t gone : {50u, 30u, 80u, 45u}) {
        void *key = (void *)gone;
        assoc_delete(&t.aa, &key);
        EXPECT_EQ(assoc_get(&t.aa, &key), nullptr);
        keys.erase(std::find(keys.begin(), keys.end(), gone));
        EXPECT_EQ(t.aa.nodes, keys.size());
        for (uintptr_t k : keys) {
            void *kk = (void *)k;
            auto *v = (uintptr_t *)assoc_get(&t.aa, &kk);
            ASSERT_NE(v, nullptr) << "key " << k << " after deleting " << gone;
            // Each value is twice its key, so a node relinked with another key's value would show.
            EXPECT_EQ(*v, k * 2);
        }
        std::vector<const void *> seen;
        bool ordered = true;
        AssocNode *prev = nullptr;
        t.walk(t.aa.buckets[0], seen, ordered, prev);
        EXPECT_TRUE(ordered);
        // Together with the node count this catches a subtree that was lost or linked in twice.
        EXPECT_EQ(seen.size(), keys.size());
    }
    void *absent = (void *)12345;
    assoc_delete(&t.aa, &absent);   // nothing happens
    EXPECT_EQ(t.aa.nodes, keys.size());
}

TEST_F(AssocTreeTest, StringKeysWithEqualHashesAreToldApartByTheirOrder)
{
    Table t(aa_type_cstring, 7);
    // Both hashes are 1089, so the two keys share bucket 1089 % 7 = 4 and only the text comparison
    // separates them.
    const char *k1 = "a\x16", *k2 = "b\x0B";   // 97 * 11 + 22 == 98 * 11 + 11
    ASSERT_EQ(hash_of(k1), hash_of(k2));
    *(int *)t.insert(&k1, sizeof(int)) = 1;
    *(int *)t.insert(&k2, sizeof(int)) = 2;
    std::string p1 = k1, p2 = k2;   // equal texts at other addresses
    const char *q1 = p1.c_str(), *q2 = p2.c_str();
    ASSERT_NE(assoc_get(&t.aa, &q1), nullptr);
    EXPECT_EQ(*(int *)assoc_get(&t.aa, &q1), 1);
    ASSERT_NE(assoc_get(&t.aa, &q2), nullptr);
    EXPECT_EQ(*(int *)assoc_get(&t.aa, &q2), 2);
    assoc_delete(&t.aa, &q1);
    EXPECT_EQ(assoc_get(&t.aa, &q1), nullptr);
    EXPECT_EQ(*(int *)assoc_get(&t.aa, &q2), 2);
}

// The fixup flush.
class FixupFlushTest : public BackEndTest {
protected:
    testsupport::OwnedSymbols syms;

    // Takes the rest of the chain as next, so chains are built from the tail and the fixup made
    // last is the head.
    Fixup *fixup(int seg, uint32_t flags, uint32_t offset, int32_t value, Fixup *next = nullptr)
    {
        auto *f = (Fixup *)mem_alloc_zeroed(sizeof(Fixup));
        *f = Fixup{seg, flags, offset, value, next};
        return f;
    }
};

TEST_F(FixupFlushTest, WithoutATableOrAnEntryNothingIsWritten)
{
    Symbol *s = syms.make("f", sc_global);
    cgen_fixups_flush(s);
    Table t(aa_type_pointer, 3);
    // The state only points at the local table, which must outlive the flush.
    cgen_state.fixups = &t.aa;
    cgen_fixups_flush(s);
    EXPECT_TRUE(rec.refs.empty());
    EXPECT_TRUE(rec.byte_writes.empty());
}

TEST_F(FixupFlushTest, PlacedSymbolsArePatchedAndOthersReferenced)
{
    Symbol *s = syms.make("f", sc_global);
    s->segment = SEG_code;
    s->offset = 0x100;
    Table t(aa_type_pointer, 3);
    cgen_state.fixups = &t.aa;
    // An offset fixup in another segment: it becomes a reference although the symbol already has
    // its place.
    Fixup *data_ref = fixup(SEG_data, ci_fix_off, 0x20, 4);
    Fixup *self = fixup(SEG_code, ci_self_rel, 0x40, 0, data_ref);
    *(Fixup **)t.insert(&s, sizeof(Fixup *)) = self;

    cgen_fixups_flush(s);
    // The self-relative one in the symbol's own segment: 0x100 + 0 - 0x40 - 4.
    ASSERT_EQ(rec.byte_writes, std::vector<unsigned>{4});
    std::vector<uint8_t> &code = rec.bytes[SEG_code];
    // The four patched bytes start at 0x40, so the segment's data ends at 0x44; 0xBC is stored low
    // byte first.
    ASSERT_EQ(code.size(), 0x44u);
    EXPECT_EQ(hex_of({code.begin() + 0x40, code.end()}), "BC 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_data, 0x20, 4, 0, s, ci_fix_off}));
    EXPECT_EQ(assoc_get(&t.aa, &s), nullptr);   // the entry is dropped
}

TEST_F(FixupFlushTest, TheKeepFlagKeepsTheEmptiedEntry)
{
    Symbol *s = syms.make("g", sc_extern);
    Table t(aa_type_pointer, 3);
    cgen_state.fixups = &t.aa;
    cgen_state.keep_fixups = 1;
    *(Fixup **)t.insert(&s, sizeof(Fixup *)) = fixup(SEG_code, ci_self_rel, 8, -4);
    cgen_fixups_flush(s);
    // An extern symbol is never patched in place.
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0].kind, RecordedRef::symbol);
    EXPECT_EQ(rec.refs[0].value, (uint32_t)-4);
    // The lookup gives the address of the stored list head: non-null means that the entry
    // survived, and a null head means that its fixups are gone.
    Fixup **head = (Fixup **)assoc_get(&t.aa, &s);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(*head, nullptr);
}

}  // namespace
