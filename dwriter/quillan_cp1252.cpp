// Windows-1252, bytes 0x80 to 0x9F. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, as the target's conversion gives them.
#include "dwriter/quillan_cp1252.h"

const uint16_t quillan_cp1252_high[32] = {
    0x20AC,  // 0x80 euro sign
    0x0081,  // 0x81 undefined
    0x201A,  // 0x82 single low-9 quotation mark
    0x0192,  // 0x83 latin small letter f with hook
    0x201E,  // 0x84 double low-9 quotation mark
    0x2026,  // 0x85 horizontal ellipsis
    0x2020,  // 0x86 dagger
    0x2021,  // 0x87 double dagger
    0x02C6,  // 0x88 modifier letter circumflex accent
    0x2030,  // 0x89 per mille sign
    0x0160,  // 0x8A latin capital letter s with caron
    0x2039,  // 0x8B single left-pointing angle quotation mark
    0x0152,  // 0x8C latin capital ligature oe
    0x008D,  // 0x8D undefined
    0x017D,  // 0x8E latin capital letter z with caron
    0x008F,  // 0x8F undefined
    0x0090,  // 0x90 undefined
    0x2018,  // 0x91 left single quotation mark
    0x2019,  // 0x92 right single quotation mark
    0x201C,  // 0x93 left double quotation mark
    0x201D,  // 0x94 right double quotation mark
    0x2022,  // 0x95 bullet
    0x2013,  // 0x96 en dash
    0x2014,  // 0x97 em dash
    0x02DC,  // 0x98 small tilde
    0x2122,  // 0x99 trade mark sign
    0x0161,  // 0x9A latin small letter s with caron
    0x203A,  // 0x9B single right-pointing angle quotation mark
    0x0153,  // 0x9C latin small ligature oe
    0x009D,  // 0x9D undefined
    0x017E,  // 0x9E latin small letter z with caron
    0x0178,  // 0x9F latin capital letter y with diaeresis
};
