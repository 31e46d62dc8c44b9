/*
 * Defines one macro under a constant condition that always holds.
 */
#if 1
#define A 1
