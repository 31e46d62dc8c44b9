/* Defines the macro M as 2 and depends on nothing else. */
#define M 2
