// Bit vector: a pointer to the first 32-bit word; two header words lie just
// before it: the number of words, then the number of bits.
#pragma once
#include <cstdint>

typedef uint32_t *BitVector;

inline uint32_t bitvec_words(BitVector v) { return v[-2]; }
inline uint32_t bitvec_bits(BitVector v) { return v[-1]; }
inline bool bitvec_test(BitVector v, uint32_t i) { return (v[i >> 5] >> (i & 31)) & 1; }
inline void bitvec_set(BitVector v, uint32_t i) { v[i >> 5] |= 1u << (i & 31); }
inline void bitvec_reset(BitVector v, uint32_t i) { v[i >> 5] &= ~(1u << (i & 31)); }
