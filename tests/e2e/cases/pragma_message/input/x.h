/*
 * Emits messages during compilation and disables a warning before defining A.
 */
#pragma message("converting x")
#pragma message "two " "parts"
#pragma warning(disable: 4)
#define A 1
