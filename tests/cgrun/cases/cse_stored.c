/* A value stored through a pointer and read back later in the same
   statement sequence, with a division (which takes EAX and EDX) between:
   the stored value, shared with the later read, must survive in a register
   or a spill slot. */
typedef int int32_t;
int32_t cells[8];

int32_t stored(int32_t v, int32_t b)
{
    int32_t *const q = cells;
    q[3] = v;
    return v / ((b & 0xFF) | 1) + q[3];
}
int32_t stored_sum(int32_t v, int32_t b)
{
    int32_t *const q = cells;
    q[3] = v + 1;
    return (b / 3) * (b % 7) + q[3];
}
int32_t added(int32_t v, int32_t b)
{
    int32_t *const q = cells;
    q[5] = b;
    q[5] += v;
    return v / ((b & 0xFF) | 1) + q[5];
}
int32_t shifted(int32_t v, int32_t b)
{
    int32_t *const q = cells;
    q[1] = b;
    q[1] <<= 3;
    return v / ((b & 0xFF) | 1) + q[1];
}
int32_t multiplied(int32_t v, int32_t b)
{
    int32_t *const q = cells;
    q[2] = b;
    q[2] *= v;
    return v / ((b & 0xFF) | 1) + q[2];
}
