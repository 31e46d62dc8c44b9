/* Conversions between every pair of integer widths, from parameters,
   from memory and from computed values. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* One global per width and signedness gives the mem_ functions a typed source in memory. Each of
   them overwrites the global of its source type before reading it, so no result depends on an
   earlier call, but the last value stays behind. */
int8_t m_s8;
uint8_t m_u8;
int16_t m_s16;
uint16_t m_u16;
int32_t m_s32;
uint32_t m_u32;
int64_t m_s64;
uint64_t m_u64;

/* Same width, so the bits stay and only their reading changes: -1 becomes 255. */
uint8_t s8_to_u8(int8_t a) { return (uint8_t)a; }
int16_t s8_to_s16(int8_t a) { return (int16_t)a; }
/* The source's signedness decides how the value is widened, not the target's. The sign is extended
   first, so -1 becomes 65535 and not 255. */
uint16_t s8_to_u16(int8_t a) { return (uint16_t)a; }
int32_t s8_to_s32(int8_t a) { return (int32_t)a; }
uint32_t s8_to_u32(int8_t a) { return (uint32_t)a; }
int64_t s8_to_s64(int8_t a) { return (int64_t)a; }
/* Sign extension has to fill all seven upper bytes although the result is unsigned: -1 becomes
   0xFFFFFFFFFFFFFFFF. */
uint64_t s8_to_u64(int8_t a) { return (uint64_t)a; }
/* Values from 128 up turn negative when bit 7 is read as a sign: 200 becomes -56. */
int8_t u8_to_s8(uint8_t a) { return (int8_t)a; }
/* Widening an unsigned byte fills with zeros, so 255 stays 255 even in a signed target. */
int16_t u8_to_s16(uint8_t a) { return (int16_t)a; }
uint16_t u8_to_u16(uint8_t a) { return (uint16_t)a; }
int32_t u8_to_s32(uint8_t a) { return (int32_t)a; }
uint32_t u8_to_u32(uint8_t a) { return (uint32_t)a; }
int64_t u8_to_s64(uint8_t a) { return (int64_t)a; }
uint64_t u8_to_u64(uint8_t a) { return (uint64_t)a; }
/* Only the low byte survives, and its own top bit gives the new sign: 0x0180 (384) becomes -128,
   though the source was positive. */
int8_t s16_to_s8(int16_t a) { return (int8_t)a; }
uint8_t s16_to_u8(int16_t a) { return (uint8_t)a; }
uint16_t s16_to_u16(int16_t a) { return (uint16_t)a; }
int32_t s16_to_s32(int16_t a) { return (int32_t)a; }
/* -2 becomes 0xFFFFFFFE; filling with zeros instead would give 0x0000FFFE. */
uint32_t s16_to_u32(int16_t a) { return (uint32_t)a; }
int64_t s16_to_s64(int16_t a) { return (int64_t)a; }
uint64_t s16_to_u64(int16_t a) { return (uint64_t)a; }
int8_t u16_to_s8(uint16_t a) { return (int8_t)a; }
uint8_t u16_to_u8(uint16_t a) { return (uint8_t)a; }
int16_t u16_to_s16(uint16_t a) { return (int16_t)a; }
/* Every uint16_t value fits in int32_t, so 65535 stays positive. */
int32_t u16_to_s32(uint16_t a) { return (int32_t)a; }
uint32_t u16_to_u32(uint16_t a) { return (uint32_t)a; }
int64_t u16_to_s64(uint16_t a) { return (int64_t)a; }
uint64_t u16_to_u64(uint16_t a) { return (uint64_t)a; }
int8_t s32_to_s8(int32_t a) { return (int8_t)a; }
uint8_t s32_to_u8(int32_t a) { return (uint8_t)a; }
/* The upper word is dropped and bit 15 becomes the sign: 40000 becomes -25536, and 65536 becomes
   0. */
int16_t s32_to_s16(int32_t a) { return (int16_t)a; }
uint16_t s32_to_u16(int32_t a) { return (uint16_t)a; }
uint32_t s32_to_u32(int32_t a) { return (uint32_t)a; }
/* The high half is made of copies of bit 31, so it is either all zeros or all ones. */
int64_t s32_to_s64(int32_t a) { return (int64_t)a; }
uint64_t s32_to_u64(int32_t a) { return (uint64_t)a; }
int8_t u32_to_s8(uint32_t a) { return (int8_t)a; }
uint8_t u32_to_u8(uint32_t a) { return (uint8_t)a; }
int16_t u32_to_s16(uint32_t a) { return (int16_t)a; }
uint16_t u32_to_u16(uint32_t a) { return (uint16_t)a; }
int32_t u32_to_s32(uint32_t a) { return (int32_t)a; }
/* The high half must be zero: 0xFFFFFFFF becomes 4294967295, where sign extension would give -1. */
int64_t u32_to_s64(uint32_t a) { return (int64_t)a; }
uint64_t u32_to_u64(uint32_t a) { return (uint64_t)a; }
int8_t s64_to_s8(int64_t a) { return (int8_t)a; }
uint8_t s64_to_u8(int64_t a) { return (uint8_t)a; }
int16_t s64_to_s16(int64_t a) { return (int16_t)a; }
uint16_t s64_to_u16(int64_t a) { return (uint16_t)a; }
/* The high half is discarded whatever it holds, so 0x100000005 becomes 5 and 0x80000000 becomes
   -2147483648. */
int32_t s64_to_s32(int64_t a) { return (int32_t)a; }
uint32_t s64_to_u32(int64_t a) { return (uint32_t)a; }
uint64_t s64_to_u64(int64_t a) { return (uint64_t)a; }
int8_t u64_to_s8(uint64_t a) { return (int8_t)a; }
uint8_t u64_to_u8(uint64_t a) { return (uint8_t)a; }
int16_t u64_to_s16(uint64_t a) { return (int16_t)a; }
uint16_t u64_to_u16(uint64_t a) { return (uint16_t)a; }
int32_t u64_to_s32(uint64_t a) { return (int32_t)a; }
uint32_t u64_to_u32(uint64_t a) { return (uint32_t)a; }
/* All 64 bits are kept; values from 2 to the power 63 up read as negative. */
int64_t u64_to_s64(uint64_t a) { return (int64_t)a; }

/* From here on the conversion is implicit, made by the assignment to x, and its source is the
   global just stored. The results match those of the cast functions above for the same argument. */
uint8_t mem_s8_to_u8(int8_t a) { uint8_t x; m_s8 = a; x = m_s8; return x; }
int16_t mem_s8_to_s16(int8_t a) { int16_t x; m_s8 = a; x = m_s8; return x; }
uint16_t mem_s8_to_u16(int8_t a) { uint16_t x; m_s8 = a; x = m_s8; return x; }
int32_t mem_s8_to_s32(int8_t a) { int32_t x; m_s8 = a; x = m_s8; return x; }
uint32_t mem_s8_to_u32(int8_t a) { uint32_t x; m_s8 = a; x = m_s8; return x; }
int64_t mem_s8_to_s64(int8_t a) { int64_t x; m_s8 = a; x = m_s8; return x; }
uint64_t mem_s8_to_u64(int8_t a) { uint64_t x; m_s8 = a; x = m_s8; return x; }
int8_t mem_u8_to_s8(uint8_t a) { int8_t x; m_u8 = a; x = m_u8; return x; }
/* The load from m_u8 has to fill with zeros: a stored 0x80 reads back as 128, not -128. */
int16_t mem_u8_to_s16(uint8_t a) { int16_t x; m_u8 = a; x = m_u8; return x; }
uint16_t mem_u8_to_u16(uint8_t a) { uint16_t x; m_u8 = a; x = m_u8; return x; }
int32_t mem_u8_to_s32(uint8_t a) { int32_t x; m_u8 = a; x = m_u8; return x; }
uint32_t mem_u8_to_u32(uint8_t a) { uint32_t x; m_u8 = a; x = m_u8; return x; }
int64_t mem_u8_to_s64(uint8_t a) { int64_t x; m_u8 = a; x = m_u8; return x; }
uint64_t mem_u8_to_u64(uint8_t a) { uint64_t x; m_u8 = a; x = m_u8; return x; }
int8_t mem_s16_to_s8(int16_t a) { int8_t x; m_s16 = a; x = m_s16; return x; }
uint8_t mem_s16_to_u8(int16_t a) { uint8_t x; m_s16 = a; x = m_s16; return x; }
uint16_t mem_s16_to_u16(int16_t a) { uint16_t x; m_s16 = a; x = m_s16; return x; }
int32_t mem_s16_to_s32(int16_t a) { int32_t x; m_s16 = a; x = m_s16; return x; }
/* The load from m_s16 has to extend the sign before the value is taken as unsigned, so a stored -1
   gives 0xFFFFFFFF. */
uint32_t mem_s16_to_u32(int16_t a) { uint32_t x; m_s16 = a; x = m_s16; return x; }
int64_t mem_s16_to_s64(int16_t a) { int64_t x; m_s16 = a; x = m_s16; return x; }
uint64_t mem_s16_to_u64(int16_t a) { uint64_t x; m_s16 = a; x = m_s16; return x; }
int8_t mem_u16_to_s8(uint16_t a) { int8_t x; m_u16 = a; x = m_u16; return x; }
uint8_t mem_u16_to_u8(uint16_t a) { uint8_t x; m_u16 = a; x = m_u16; return x; }
int16_t mem_u16_to_s16(uint16_t a) { int16_t x; m_u16 = a; x = m_u16; return x; }
int32_t mem_u16_to_s32(uint16_t a) { int32_t x; m_u16 = a; x = m_u16; return x; }
uint32_t mem_u16_to_u32(uint16_t a) { uint32_t x; m_u16 = a; x = m_u16; return x; }
int64_t mem_u16_to_s64(uint16_t a) { int64_t x; m_u16 = a; x = m_u16; return x; }
uint64_t mem_u16_to_u64(uint16_t a) { uint64_t x; m_u16 = a; x = m_u16; return x; }
/* Narrowing needs just the low byte of the stored word: 0x12345680 gives 0x80, which is -128. */
int8_t mem_s32_to_s8(int32_t a) { int8_t x; m_s32 = a; x = m_s32; return x; }
uint8_t mem_s32_to_u8(int32_t a) { uint8_t x; m_s32 = a; x = m_s32; return x; }
int16_t mem_s32_to_s16(int32_t a) { int16_t x; m_s32 = a; x = m_s32; return x; }
uint16_t mem_s32_to_u16(int32_t a) { uint16_t x; m_s32 = a; x = m_s32; return x; }
uint32_t mem_s32_to_u32(int32_t a) { uint32_t x; m_s32 = a; x = m_s32; return x; }
int64_t mem_s32_to_s64(int32_t a) { int64_t x; m_s32 = a; x = m_s32; return x; }
uint64_t mem_s32_to_u64(int32_t a) { uint64_t x; m_s32 = a; x = m_s32; return x; }
int8_t mem_u32_to_s8(uint32_t a) { int8_t x; m_u32 = a; x = m_u32; return x; }
uint8_t mem_u32_to_u8(uint32_t a) { uint8_t x; m_u32 = a; x = m_u32; return x; }
int16_t mem_u32_to_s16(uint32_t a) { int16_t x; m_u32 = a; x = m_u32; return x; }
uint16_t mem_u32_to_u16(uint32_t a) { uint16_t x; m_u32 = a; x = m_u32; return x; }
int32_t mem_u32_to_s32(uint32_t a) { int32_t x; m_u32 = a; x = m_u32; return x; }
/* Bit 31 of m_u32 is a value bit, so a stored 0x80000000 gives 2147483648 with a zero high half. */
int64_t mem_u32_to_s64(uint32_t a) { int64_t x; m_u32 = a; x = m_u32; return x; }
uint64_t mem_u32_to_u64(uint32_t a) { uint64_t x; m_u32 = a; x = m_u32; return x; }
int8_t mem_s64_to_s8(int64_t a) { int8_t x; m_s64 = a; x = m_s64; return x; }
uint8_t mem_s64_to_u8(int64_t a) { uint8_t x; m_s64 = a; x = m_s64; return x; }
int16_t mem_s64_to_s16(int64_t a) { int16_t x; m_s64 = a; x = m_s64; return x; }
uint16_t mem_s64_to_u16(int64_t a) { uint16_t x; m_s64 = a; x = m_s64; return x; }
int32_t mem_s64_to_s32(int64_t a) { int32_t x; m_s64 = a; x = m_s64; return x; }
/* The store covers all eight bytes of m_s64, while the result depends on the low four alone: -1
   gives 0xFFFFFFFF. */
uint32_t mem_s64_to_u32(int64_t a) { uint32_t x; m_s64 = a; x = m_s64; return x; }
uint64_t mem_s64_to_u64(int64_t a) { uint64_t x; m_s64 = a; x = m_s64; return x; }
int8_t mem_u64_to_s8(uint64_t a) { int8_t x; m_u64 = a; x = m_u64; return x; }
uint8_t mem_u64_to_u8(uint64_t a) { uint8_t x; m_u64 = a; x = m_u64; return x; }
int16_t mem_u64_to_s16(uint64_t a) { int16_t x; m_u64 = a; x = m_u64; return x; }
uint16_t mem_u64_to_u16(uint64_t a) { uint16_t x; m_u64 = a; x = m_u64; return x; }
int32_t mem_u64_to_s32(uint64_t a) { int32_t x; m_u64 = a; x = m_u64; return x; }
uint32_t mem_u64_to_u32(uint64_t a) { uint32_t x; m_u64 = a; x = m_u64; return x; }
/* Source and target have the same width, so storing and reading back must carry both halves
   unchanged. */
int64_t mem_u64_to_s64(uint64_t a) { int64_t x; m_u64 = a; x = m_u64; return x; }
