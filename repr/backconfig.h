// The target's type sizes: the 32-bit rewrite of the basic-type tables.
#pragma once

// Rewrites the size, alignment and comparison-class entries of the basic
// types that differ on the 32-bit target. Runs once; later calls do nothing.
void backconfig_target32();

// The set-up of the other targets: nothing differs from the stored tables.
void backconfig_nop();

// Forgets that the tables were rewritten (the tables themselves are put
// back by tytab_reset).
void backconfig_reset();
