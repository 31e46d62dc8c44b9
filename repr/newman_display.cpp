// The display text of decorated names: operator names and the names of
// class- and function-template instances turned back into the text a reader
// writes ("operator +", "X<int ,5>").
//
// The reader never looks past the terminating NUL of its text: every step
// tests the character it is about to take, and a decoration that ends early
// is a failed reading, which shows the decorated text as it stands.
#include "repr/newman.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/util.h"
#include "include/settings.h"
#include "repr/newman_internal.h"

namespace {

// Nesting of types and instances that one reading follows; a deeper text
// fails (it is then shown decorated).
enum : int { DISPLAY_MAX_DEPTH = 256 };
// A back-reference is a single digit, '0' to '9', so entries past the tenth could never be named.
enum : size_t { DISPLAY_BACKREFS = 10 };

// Indexed by the digit after '?' in a string argument: "?0" gives ',' and "?9" gives '-'.
// read_string checks only that the character is a digit, so the table must keep ten characters in
// this order.
const char display_special[] = ",/\\:. \n\t'-";

// Names and types are numbered separately: a digit where a name is due picks from names, one where
// a type is due picks from types. Each instance and each address symbol starts with empty lists,
// so a digit refers only to what its own Reader has read.
struct DisplayLists {
    std::vector<std::string> names;   // name pieces read so far
    std::vector<std::string> types;   // type texts read so far
};

// The cursor and its context, passed by reference through the read functions. depth and ended
// point outside the Reader, so nested Readers count against one limit, while read_piece can still
// give a nested instance an ended flag of its own.
struct Reader {
    const char *p;
    bool dollar_form;   // the "$" form of -Nt: every argument has a code
    DisplayLists lists;
    int *depth;
    bool *ended;        // set when the text ended where more was needed
};

// The current character, or false (and the reading marked as cut short)
// at the end of the text.
bool more(Reader &r)
{
    if (*r.p)
        return true;
    *r.ended = true;
    // The flag separates a text that stopped short from one with an unexpected character.
    // read_instance needs the difference, because there a plain false from an argument may only
    // mean that the list is over.
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_letter(char c) { return c >= 'A' && c <= 'P'; }

// The constructor counts up even when the limit is passed and the destructor counts down on every
// return path, so the count stays balanced. The counter starts at 0: level 256 is still read,
// level 257 has ok false and its function must return at once.
struct DepthGuard {
    int *depth;
    bool ok;
    explicit DepthGuard(int *d) : depth(d), ok(++*d <= DISPLAY_MAX_DEPTH) {}
    ~DepthGuard() { --*depth; }
};

bool read_instance(const char **cursor, int *depth, bool *ended, std::string *out);
bool read_type(Reader &r, const std::string &decl, std::string *out);
bool read_type_backref(Reader &r, std::string *out);

// Entries keep the order of reading, and a full list drops later texts instead of replacing old
// ones, since a digit means a fixed position. Equal texts are not merged; each takes its own slot.
void remember(std::vector<std::string> &list, const std::string &text)
{
    if (list.size() < DISPLAY_BACKREFS)
        list.push_back(text);
}

// One name piece: a back-reference, a nested instance or text up to '@'.
bool read_piece(Reader &r, std::string *out)
{
    char c = *r.p;
    if (is_digit(c)) {
        size_t i = (size_t)(c - '0');
        if (i >= r.lists.names.size())
            return false;
        *out = r.lists.names[i];
        r.p++;
        return true;
    }
    // A nested instance is tried on a copy of the cursor with its own ended flag. If it fails, r
    // is untouched and the same characters are read again below as plain text up to '@'.
    if (c == '$' || (c == '?' && r.p[1] == '$')) {
        const char *q = r.p;
        std::string nested;
        bool nested_ended = false;
        if (read_instance(&q, r.depth, &nested_ended, &nested)) {
            // An instance may also stop at the NUL, which must not be stepped over.
            if (*q)
                q++;   // the '@' that ends the nested name
            r.p = q;
            *out = nested;
            // The nested instance kept its inner names in its own lists; here its whole text takes
            // one slot.
            remember(r.lists.names, *out);
            return true;
        }
    }
    const char *at = strchr(r.p, '@');
    if (!at) {
        *r.ended = true;
        return false;
    }
    out->assign(r.p, (size_t)(at - r.p));
    r.p = at + 1;
    remember(r.lists.names, *out);
    return true;
}

// Name pieces up to '@', shown outermost first with "::" between them.
bool read_qualified(Reader &r, std::string *out)
{
    std::string text;
    bool first = true;
    while (*r.p != '@') {
        if (!more(r))
            return false;
        std::string piece;
        if (!read_piece(r, &piece))
            return false;
        // Pieces arrive innermost first, so each new one goes in front: "f@X@@" reads f, then X,
        // and gives "X::f". An '@' at the very start gives an empty name and still succeeds.
        text = first ? piece : piece + "::" + text;
        first = false;
    }
    r.p++;
    *out = text;
    return true;
}

// A number: one digit, '@' for 0, or hexadecimal letters up to '@'; false
// when the text ends first.
bool read_number(Reader &r, uint32_t *value)
{
    if (!more(r))
        return false;
    char c = *r.p;
    // A digit stands for its value plus one, so '0' is 1 and '9' is 10; zero needs the other form.
    if (is_digit(c)) {
        r.p++;
        *value = (uint32_t)(c - '0') + 1;
        return true;
    }
    uint32_t v = 0;
    for (;;) {
        if (!more(r))
            return false;
        c = *r.p++;
        if (!is_hex_letter(c))
            break;
        // Each letter adds four bits, 'A' being 0 and 'P' 15: "BA@" gives 1, then 1 * 16 + 0 = 16.
        // A lone '@' leaves the loop at once with v still 0.
        v = (v << 4) | (uint32_t)(c - 'A');
    }
    *value = v;
    return true;
}

// Letters and digits stand for themselves and other characters come as '?' escapes, up to the
// closing '@'. The result is put in quotes; a character that fits no form fails the reading
// without marking it as cut short.
bool read_string(Reader &r, std::string *out)
{
    std::string text;
    for (;;) {
        if (!more(r))
            return false;
        char c = *r.p;
        if (c == '@') {
            r.p++;
            break;
        }
        if (is_letter(c) || is_digit(c)) {
            text += c;
            r.p++;
        } else if (c == '?' && r.p[1] == '$') {
            // The tests run left to right, so r.p[3] is looked at only when r.p[2] is not the NUL.
            if (!is_hex_letter(r.p[2]) || !is_hex_letter(r.p[3])) {
                *r.ended = !r.p[2] || !r.p[3];
                return false;
            }
            // Two letters make one byte, high half first: "?$CB" is 2 and 1, so 0x21, the '!'.
            text += (char)(((r.p[2] - 'A') << 4) | (r.p[3] - 'A'));
            r.p += 4;
        } else if (c == '?' && is_digit(r.p[1])) {
            text += display_special[r.p[1] - '0'];
            r.p += 2;
        } else if (c == '?' && is_letter(r.p[1])) {
            // A letter after '?' stands for the character 0x80 above it: "?a" is 0x61 + 0x80 =
            // 0xE1.
            text += (char)(r.p[1] + 0x80);
            r.p += 2;
        } else {
            return false;
        }
    }
    *out = "\"" + text + "\"";
    return true;
}

// The words of a pointee letter ('A' + cv + distance).
bool pointee_words(char letter, std::string *out)
{
    if (letter < 'A' || letter > 'P')
        return false;
    // Bit 0 is const, bit 1 volatile, bits 2 and 3 pick the distance. 'F' is 5, binary 0101, and
    // gives "const far ". Each word brings its own trailing space, so a '*' or a name can follow
    // directly.
    int v = letter - 'A';
    std::string w;
    if (v & 1)
        w += "const ";
    if (v & 2)
        w += "volatile ";
    static const char *const distance[4] = {"", "far ", "huge ", "based "};
    w += distance[(v >> 2) & 3];
    *out = w;
    return true;
}

const char *const convention_words[6] = {"cdecl ", "pascal ", "syscall ", "stdcall ", "fastcall ", "interrupt "};

// A function type at the reader: convention letter, return type, parameter
// list, 'Z'; the declarator goes between the convention and the list.
bool read_function(Reader &r, const std::string &decl, std::string *out)
{
    if (!more(r))
        return false;
    char c = *r.p;
    // Letters 'A' to 'L' form six pairs, and the second of a pair adds "saveregs ". 'H' is 7: 7 /
    // 2 = 3 picks "stdcall ", and the odd offset makes it "stdcall saveregs ".
    if (c < 'A' || c >= 'A' + 12)
        return false;
    r.p++;
    std::string conv = convention_words[(c - 'A') / 2];
    if ((c - 'A') & 1)
        conv += "saveregs ";
    std::string ret;
    // '@' here means that no return type is given. Otherwise read_type is called directly, so the
    // return type itself takes no back-reference slot, unlike the parameters below.
    if (*r.p == '@')
        r.p++;
    else if (!read_type(r, "", &ret))
        return false;
    std::string params;
    // 'X' is the whole of an empty list and has no '@' after it.
    if (*r.p == 'X') {
        r.p++;
    } else {
        bool first = true;
        for (;;) {
            if (!more(r))
                return false;
            char d = *r.p;
            if (d == '@') {
                r.p++;
                break;
            }
            // This 'Z' closes a variable list in place of '@'; the 'Z' that ends the function type
            // must still follow. "HZZ" therefore gives "(int ,...)".
            if (d == 'Z') {
                r.p++;
                params += first ? "..." : ",...";
                break;
            }
            std::string t;
            if (!read_type_backref(r, &t))
                return false;
            if (!first)
                params += ',';
            params += t;
            first = false;
        }
    }
    // With decl "f", the text "AHH@Z" gives "int cdecl f(int )".
    if (!more(r) || *r.p != 'Z')
        return false;
    r.p++;
    *out = ret + conv + decl + "(" + params + ")";
    return true;
}

// The part of a pointer, reference or array after its own letter.
bool read_pointee(Reader &r, const std::string &decl, bool is_ref, char kind, std::string *out)
{
    if (!more(r))
        return false;
    char c = *r.p;
    // A function pointer: '7' and '9' are far, '8' and '9' name a class first. The parentheses
    // bind the '*' to the declarator before the parameter list, so "6AHH@Z" with an empty decl
    // gives "int cdecl (*)(int )".
    if (!is_ref && (c == '6' || c == '7' || c == '8' || c == '9')) {
        r.p++;
        std::string inner = (c == '7' || c == '9') ? "far *" : "*";
        if (c == '8' || c == '9') {
            std::string cls;
            if (!read_qualified(r, &cls))
                return false;
            inner = cls + "::" + inner;
        }
        return read_function(r, "(" + inner + decl + ")", out);
    }
    if (c >= 'Q' && c <= 'T' && !is_ref) {
        // A member pointer: the class follows the letter.
        std::string words;
        // 'Q' to 'T' are moved down to 'A' to 'D', so that pointee_words yields the same const and
        // volatile words.
        pointee_words((char)(c - 'Q' + 'A'), &words);
        r.p++;
        std::string cls;
        if (!read_qualified(r, &cls))
            return false;
        std::string d = words + cls + "::*" + decl;
        return read_type(r, d, out);
    }
    std::string words;
    if (!pointee_words(c, &words))
        return false;
    r.p++;
    // The pointee's words go before the '*', the pointer's own after it. "PBD" builds "const *"
    // and ends as "char const *"; "QAH" builds "*const " and ends as "int *const ".
    std::string d;
    if (is_ref) {
        d = words + "&" + (kind == 'B' ? "volatile " : "") + decl;
    } else {
        d = words + "*";
        if (kind == 'Q' || kind == 'S')
            d += "const ";
        if (kind == 'R' || kind == 'S')
            d += "volatile ";
        d += decl;
    }
    return read_type(r, d, out);
}

struct SimpleType {
    const char *code;
    const char *text;
};

// No code is the beginning of another, so the order of rows does not affect the match. read_type
// searches this table before its switch, so a new code must not start like one handled there.
const SimpleType simple_types[] = {
    {"C", "signed char "}, {"D", "char "}, {"E", "unsigned char "}, {"F", "short "},
    {"G", "unsigned short "}, {"H", "int "}, {"I", "unsigned "}, {"J", "long "},
    {"K", "unsigned long "}, {"L", "__segment "}, {"M", "float "}, {"N", "double "},
    {"O", "long double "}, {"X", "void "}, {"_J", "long long "}, {"_K", "unsigned long long "},
    {"_N", "bool"}, {"_X", "char16_t"}, {"_Y", "wchar_t"}, {"_Z", "long double "},
    {"_R", "_Imaginary float "}, {"_S", "_Imaginary double "}, {"_T", "_Imaginary long double "},
    {"_U", "_Complex float "}, {"_V", "_Complex double "}, {"_W", "_Complex long double "},
};

// decl is the text that stands to the right of the type. Pointers, references and arrays extend it
// and recurse, and the innermost type finally puts its own text in front.
bool read_type(Reader &r, const std::string &decl, std::string *out)
{
    DepthGuard guard(r.depth);
    if (!guard.ok)
        return false;
    if (!more(r))
        return false;
    char c = *r.p;
    for (const SimpleType &s : simple_types) {
        size_t n = strlen(s.code);
        // strncmp stops at the NUL, so a two-character code is compared without reading past a
        // text that ends after one.
        if (strncmp(r.p, s.code, n) == 0) {
            r.p += n;
            *out = s.text + decl;
            return true;
        }
    }
    if (c == '_' && (r.p[1] == 'O' || r.p[1] == 'P' || r.p[1] == 'Q')) {
        static const char *const words[3] = {"const ", "volatile ", "const volatile "};
        // These words go in front of the finished type, not into the declarator: "_OH" gives
        // "const int ".
        const char *w = words[r.p[1] - 'O'];
        r.p += 2;
        std::string t;
        if (!read_type(r, decl, &t))
            return false;
        *out = w + t;
        return true;
    }
    switch (c) {
    case 'T':
    case 'U':
    case 'V': {
        r.p++;
        std::string q;
        if (!read_qualified(r, &q))
            return false;
        *out = q + " " + decl;
        return true;
    }
    case 'W': {
        // The character after 'W' has to be a digit but does not show in the text.
        if (!is_digit(r.p[1])) {
            *r.ended = !r.p[1];
            return false;
        }
        r.p += 2;
        std::string q;
        if (!read_qualified(r, &q))
            return false;
        *out = q + " " + decl;
        return true;
    }
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        r.p++;
        return read_pointee(r, decl, false, c, out);
    case 'A':
    case 'B':
        r.p++;
        return read_pointee(r, decl, true, c, out);
    case '?': {
        std::string words;
        if (!pointee_words(r.p[1], &words)) {
            *r.ended = !r.p[1];
            return false;
        }
        // These qualifiers belong to the type itself and land just before the declarator: "?BH"
        // with an empty decl gives "int const ".
        r.p += 2;
        return read_type(r, words + decl, out);
    }
    case 'Y': {
        r.p++;
        uint32_t count, dim;
        if (!read_number(r, &count))
            return false;
        std::string dims;
        // Every pass takes at least one character, so an oversized count ends at the NUL instead
        // of running on. "Y110H" has count 2 and sizes 2 and 1, so it adds "[2][1]".
        for (uint32_t i = 0; i < count; i++) {
            if (!more(r))
                return false;
            if (*r.p == 'X') {
                r.p++;
                dims += "[*]";
            } else {
                if (!read_number(r, &dim))
                    return false;
                dims += "[" + std::to_string(dim) + "]";
            }
        }
        std::string d = decl.find(' ') != std::string::npos ? "(" + decl + ")" : decl;
        return read_type(r, d + dims, out);
    }
    default:
        return false;
    }
}

bool read_type_backref(Reader &r, std::string *out)
{
    if (!more(r))
        return false;
    char c = *r.p;
    if (is_digit(c)) {
        size_t i = (size_t)(c - '0');
        if (i >= r.lists.types.size())
            return false;
        *out = r.lists.types[i];
        r.p++;
        return true;
    }
    const char *start = r.p;
    if (!read_type(r, "", out))
        return false;
    // Only a type of more than one character earns a slot: "PAH" is remembered, "H" is not. Types
    // remembered while reading this one come before it, because it is added only when complete.
    if (r.p - start > 1)
        remember(r.lists.types, *out);
    return true;
}

// The decorated symbol of an address argument: its qualified name with the
// text of its type, read with lists of its own.
bool read_symbol(Reader &outer, std::string *out)
{
    // The symbol numbers its names and types from zero, but shares the depth count and the ended
    // flag. The outer cursor moves only once the symbol has been read.
    Reader r{outer.p, outer.dollar_form, {}, outer.depth, outer.ended};
    if (!more(r) || *r.p != '?')
        return false;
    r.p++;
    std::string qname;
    if (!read_qualified(r, &qname))
        return false;
    if (!more(r))
        return false;
    char c = *r.p;
    std::string text;
    if (c >= '0' && c <= '4') {
        r.p++;
        if (!read_type(r, qname, &text))
            return false;
        if (!more(r))
            return false;
        // The letter must be present but has no influence on the text.
        r.p++;   // the storage letter
    } else if (c == 'Y' || c == 'Z') {
        r.p++;
        if (!read_function(r, qname, &text))
            return false;
    } else if (c >= 'A' && c <= 'X') {
        // Bits 1 and 2 of the letter's offset choose the form. 'Q' is 16, kind 0, with an object
        // letter to skip; 'S' is 18, kind 1, without one; 'G' is 6, kind 3, which shows the name
        // alone.
        int kind = ((c - 'A') >> 1) & 3;
        r.p++;
        if (kind == 3) {
            text = qname;
        } else {
            if (kind != 1) {
                if (!more(r))
                    return false;
                r.p++;   // the object letter
            }
            if (!read_function(r, qname, &text))
                return false;
        }
    } else {
        return false;
    }
    outer.p = r.p;
    *out = text;
    return true;
}

// One value or coded argument; false ends the list (*fail set when the
// whole reading fails).
bool read_coded(Reader &r, char code, std::string *out, bool *fail)
{
    if (!code) {
        *r.ended = *fail = true;
        return false;
    }
    switch (code) {
    case '0':
    case 'I': {
        r.p++;
        uint32_t v;
        if (!read_number(r, &v)) {
            *fail = true;
            return false;
        }
        *out = std::to_string(v);
        return true;
    }
    case '1': {
        r.p++;
        std::string s;
        if (!read_symbol(r, &s)) {
            *fail = true;
            return false;
        }
        *out = "&" + s;
        return true;
    }
    case 'S':
        r.p++;
        if (!read_string(r, out)) {
            *fail = true;
            return false;
        }
        return true;
    case 'R':
        r.p++;
        if (!read_piece(r, out)) {
            *fail = true;
            return false;
        }
        return true;
    case 'T':
        r.p++;
        if (!read_type_backref(r, out)) {
            *fail = true;
            return false;
        }
        return true;
    default:
        return false;
    }
}

// Reads the name, then enclosing names, then arguments until '@', the NUL or something that is no
// argument. In "?$X@H$04@" the name is X, 'H' gives "int ", and "$0" followed by '4' gives 5,
// hence "X<int ,5>". *cursor moves only on success and is left on the character that ended the
// list, so a caller has to skip the '@' itself.
bool read_instance(const char **cursor, int *depth, bool *ended, std::string *out)
{
    DepthGuard guard(depth);
    if (!guard.ok)
        return false;
    const char *p = *cursor;
    bool question = *p == '?';
    if (question)
        p++;
    if (*p != '$')
        return false;
    p++;
    Reader r{p, !question, {}, depth, ended};
    std::string text;
    if (!read_piece(r, &text))
        return false;
    // A lower-case letter cannot start an argument in either form, so here it means an enclosing
    // name: "?$X@a@H@" gives "a::X<int >".
    while (is_lower(*r.p)) {
        std::string outer;
        if (!read_piece(r, &outer))
            return false;
        text = outer + "::" + text;
    }
    text += '<';
    bool first = true;
    for (;;) {
        char c = *r.p;
        // The end of the text between two arguments is a proper end of the list, so ended is not
        // set here.
        if (!c || c == '@')
            break;
        std::string arg;
        bool fail = false;
        if (!r.dollar_form) {
            if (c == '$') {
                const char *before = r.p;
                r.p++;
                if (!read_coded(r, *r.p, &arg, &fail)) {
                    if (fail)
                        return false;
                    // Back to the '$', so that the cursor handed out includes what was not taken
                    // as an argument.
                    r.p = before;
                    break;
                }
            } else {
                const char *before = r.p;
                if (!read_type_backref(r, &arg)) {
                    r.p = before;
                    break;
                }
            }
        } else if (!read_coded(r, c, &arg, &fail)) {
            if (fail)
                return false;
            break;
        }
        if (!first)
            text += ',';
        text += arg;
        first = false;
    }
    // An argument that was cut short also leaves the loop by a break; only this flag tells it from
    // a finished list.
    if (*ended)
        return false;
    text += '>';
    *cursor = r.p;
    *out = text;
    return true;
}

}  // namespace

// Returns a heap string that the caller releases with heap_free, or null with *cursor unchanged
// when the reading fails.
char *template_display_text(const char **cursor)
{
    int depth = 0;
    bool ended = false;
    std::string text;
    const char *p = *cursor;
    if (!read_instance(&p, &depth, &ended, &text))
        return nullptr;
    *cursor = p;
    return heap_strdup(text.c_str());
}

// Returns either the argument itself or the shared result buffer, whose text lasts only until the
// next decoration or display text. A name that cannot be read, or whose text is too long, comes
// back as it was given.
const char *mangle_display_name(const char *name)
{
    // A leading '$' is always tried as an instance; "?$" is tried only while CFG4_opt_Nt is clear.
    if (name[0] == '$' || (name[0] == '?' && name[1] == '$' && !(settings.flags4 & CFG4_opt_Nt))) {
        const char *cursor = name;
        char *text = template_display_text(&cursor);
        if (!text)
            return name;
        size_t n = strlen(text);
        const char *result = name;
        if (n <= MANGLE_DISPLAY_MAX)
            result = newman_set_result(text, n);
        heap_free(text);
        return result;
    }
    if (name[0] == '?') {
        // The whole name must equal the code, so an operator code with anything after it is
        // returned unchanged.
        for (const MangleOperator &row : mangle_operators)
            if (strcmp(row.code, name) == 0) {
                std::string text = std::string("operator ") + row.display;
                return newman_set_result(text.c_str(), text.size());
            }
    }
    return name;
}
