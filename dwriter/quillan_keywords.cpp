// The words that D reserves: its keywords and its special tokens. A C name
// that is one of them cannot stand in D as it is; the writer appends "_".
// Sorted by strcmp, one word a row.
#include "dwriter/quillan.h"

#include <cstring>

namespace {

// Answers whether a name is reserved in D by a binary search over one sorted table, and hands out
// the table's rows by index. Both functions take the row count from the array itself, so a new
// word needs no other edit, but it must go in at its strcmp place: uppercase sorts before '_' and
// '_' before lowercase, which is why __FILE_FULL_PATH__ stands ahead of __FILE__.
const char *const d_keywords[] = {
    "__DATE__",
    "__EOF__",
    "__FILE_FULL_PATH__",
    "__FILE__",
    "__FUNCTION__",
    "__LINE__",
    "__MODULE__",
    "__PRETTY_FUNCTION__",
    "__TIMESTAMP__",
    "__TIME__",
    "__VENDOR__",
    "__VERSION__",
    "__argTypes",
    "__gshared",
    "__parameters",
    "__traits",
    "__vector",
    "abstract",
    "alias",
    "align",
    "asm",
    "assert",
    "auto",
    "body",
    "bool",
    "break",
    "byte",
    "case",
    "cast",
    "catch",
    "cdouble",
    "cent",
    "cfloat",
    "char",
    "class",
    "const",
    "continue",
    "creal",
    "dchar",
    "debug",
    "default",
    "delegate",
    "delete",
    "deprecated",
    "do",
    "double",
    "else",
    "enum",
    "export",
    "extern",
    "false",
    "final",
    "finally",
    "float",
    "for",
    "foreach",
    "foreach_reverse",
    "function",
    "goto",
    "idouble",
    "if",
    "ifloat",
    "immutable",
    "import",
    "in",
    "inout",
    "int",
    "interface",
    "invariant",
    "ireal",
    "is",
    "lazy",
    "long",
    "macro",
    "mixin",
    "module",
    "new",
    "nothrow",
    "null",
    "out",
    "override",
    "package",
    "pragma",
    "private",
    "protected",
    "public",
    "pure",
    "real",
    "ref",
    "return",
    "scope",
    "shared",
    "short",
    "static",
    "struct",
    "super",
    "switch",
    "synchronized",
    "template",
    "this",
    "throw",
    "true",
    "try",
    "typeid",
    "typeof",
    "ubyte",
    "ucent",
    "uint",
    "ulong",
    "union",
    "unittest",
    "ushort",
    "version",
    "void",
    "wchar",
    "while",
    "with",
};

}  // namespace

bool quillan_is_d_keyword(const char *name)
{
    if (!name)
        return false;
    size_t lo = 0, hi = sizeof d_keywords / sizeof d_keywords[0];
    // The range still open runs from lo up to, but not including, hi. With 117 rows, "int" (row
    // 66) is compared with row 58 "goto", row 88 "ref", row 73 "macro" and then row 66, where it
    // is found.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = strcmp(name, d_keywords[mid]);
        if (c == 0)
            return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

const char *quillan_d_keyword_row(size_t i)
{
    // An index past the last row gives null, so a caller can walk the rows from 0 until null.
    return i < sizeof d_keywords / sizeof d_keywords[0] ? d_keywords[i] : nullptr;
}
