// Stand-in for the run-time's locale selection as the lexer uses it: a
// locale chosen for all categories, then asked which bytes start a
// double-byte character.
//
// The host's locale is never changed and no name reaches the operating
// system: a locale name is accepted only when it names a character set
// whose lead bytes are known here. Names take the target's forms,
// without regard to case: "C"; a language ("japanese", "chs", ...),
// optionally followed by "_" and a country and by "." and a code page; or
// "." and a code page alone. The code pages known are 437, 850 and 1252
// (no lead bytes), 932 (lead bytes 0x81..0x9F and 0xE0..0xFC) and 936,
// 949 and 950 (lead bytes 0x81..0xFE).
#pragma once

// Selects the locale `name`: true when it is known, and it becomes the
// current locale; false otherwise, and the current locale stays.
bool platform_setlocale(const char *name);

// Puts the "C" locale back.
void platform_locale_reset();

// True when byte `c` starts a double-byte character in the current locale
// (the "C" locale until another one is selected).
bool platform_locale_lead_byte(int c);
