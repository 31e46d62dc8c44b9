/*
 * Pulls in c.h before defining its own macro for the including file.
 */
#include "c.h"
#define IN_A 1
