/* Defines a constant and a record whose flags field holds 0 to 7 in three bits. */
#define LIMIT 10
typedef struct tagRec { int count; unsigned flags : 3; } Rec;
