// The characters of Windows-1252 (the target's default code page) for the
// bytes 0x80 to 0x9F; the bytes from 0xA0 on stand for U+00A0 to U+00FF.
#pragma once
#include <cstdint>

extern const uint16_t quillan_cp1252_high[32];
