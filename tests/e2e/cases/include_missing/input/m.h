/*
 * Includes a quoted header first and defines A after it.
 */
#include "nothere.h"
#define A 1
