// The HTML converter: one pass over the page, keeping the text of CODE
// elements (with character references decoded) and every line end.
#include "input/html.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/util.h"
#include "include/bytebuf.h"

namespace {

struct HtmlEntity {
    const char *name;
    uint32_t code_point;
};

// The named character references of HTML 4.01.
const HtmlEntity html_entities[] = {
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"OElig", 338}, {"oelig", 339},
    {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"circ", 710}, {"tilde", 732}, {"ensp", 8194},
    {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207},
    {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},
    {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364}, {"nbsp", 160},
    {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165}, {"brvbar", 166},
    {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171}, {"not", 172},
    {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177}, {"sup2", 178},
    {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183}, {"cedil", 184},
    {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},
    {"Atilde", 195}, {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210},
    {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220},
    {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230},
    {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241},
    {"ograve", 242}, {"oacute", 243}, {"ocirc", 244}, {"otilde", 245}, {"ouml", 246},
    {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255}, {"fnof", 402}, {"Alpha", 913},
    {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919},
    {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924}, {"Nu", 925},
    {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931}, {"Tau", 932},
    {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937}, {"alpha", 945},
    {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950}, {"eta", 951},
    {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956}, {"nu", 957},
    {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963},
    {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969},
    {"thetasym", 977}, {"upsih", 978}, {"piv", 982}, {"bull", 8226}, {"hellip", 8230},
    {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472},
    {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629},
    {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711},
    {"isin", 8712}, {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722},
    {"lowast", 8727}, {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736},
    {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756},
    {"sim", 8764}, {"cong", 8773}, {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804},
    {"ge", 8805}, {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839},
    {"oplus", 8853}, {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968},
    {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002},
    {"loz", 9674}, {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
};

constexpr size_t HTML_ENTITY_COUNT = sizeof html_entities / sizeof html_entities[0];
static_assert(HTML_ENTITY_COUNT == 252, "one entry per named reference");
constexpr size_t HTML_ENTITY_NAME_MAX = 8;   // "thetasym", the longest name

}  // namespace

HtmlReader html_reader_init(const char *name, const unsigned char *text, size_t length)
{
    HtmlReader r;
    r.name = name;
    r.start = text;
    r.end = text + length;
    r.p = text;
    r.line = 1;
    r.out = nullptr;
    r.code_depth = 0;
    r.name_end = nullptr;
    return r;
}

void html_error(HtmlReader *r, const char *format, ...)
{
    fprintf(stderr, "%s(%d) : HTML Error: ", r->name, r->line);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
    fflush(stderr);
    util_end_process(1);
}

static void html_put(HtmlReader *r, int c)
{
    bytebuf_put_char(r->out, c);
}

// Compares n characters without regard to ASCII case.
static bool html_name_equal(const unsigned char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        int x = a[i], y = (unsigned char)b[i];
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

static bool html_is_space(int c)
{
    return c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

static bool html_is_name_start(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static bool html_is_name_char(int c)
{
    return html_is_name_start(c) || (c >= '0' && c <= '9');
}

static const unsigned char *html_skip_space(const HtmlReader *r, const unsigned char *q)
{
    while (q < r->end && html_is_space(*q))
        q++;
    return q;
}

// Bytes of a line end at q inside a CDATA section: LF, CR LF, a lone CR and
// the UTF-8 forms of U+2028, U+2029 and U+0085; 0 when none starts there.
static size_t html_line_end_length(const HtmlReader *r, const unsigned char *q)
{
    size_t left = (size_t)(r->end - q);
    if (q[0] == '\n')
        return 1;
    if (q[0] == '\r')
        return left >= 2 && q[1] == '\n' ? 2 : 1;
    if (left >= 3 && q[0] == 0xE2 && q[1] == 0x80 && (q[2] == 0xA8 || q[2] == 0xA9))
        return 3;
    if (left >= 2 && q[0] == 0xC2 && q[1] == 0x85)
        return 2;
    return 0;
}

// A line end in text that is skipped (comments, tags, attribute values):
// counted and kept as LF, a lone CR as CR. Returns the bytes it took, 0 when
// no line end starts at q.
static size_t html_skipped_line_end(HtmlReader *r, const unsigned char *q)
{
    if (*q == '\n') {
        r->line++;
        html_put(r, '\n');
        return 1;
    }
    if (*q == '\r') {
        r->line++;
        if (q + 1 < r->end && q[1] == '\n') {
            html_put(r, '\n');
            return 2;
        }
        html_put(r, '\r');
        return 1;
    }
    return 0;
}

// "<!" then optional white space and "--": the position after the dashes,
// else null.
static const unsigned char *html_at_comment(const HtmlReader *r, const unsigned char *q)
{
    if (r->end - q < 2 || q[0] != '<' || q[1] != '!')
        return nullptr;
    q = html_skip_space(r, q + 2);
    if (r->end - q < 2 || q[0] != '-' || q[1] != '-')
        return nullptr;
    return q + 2;
}

static bool html_at_cdata(const HtmlReader *r, const unsigned char *q)
{
    return r->end - q >= 9 && memcmp(q, "<![CDATA[", 9) == 0;
}

// '<' that starts a tag: "</", optional white space and a name, or '<'
// directly followed by a name ("a < b" stays text).
static bool html_at_tag(const HtmlReader *r, const unsigned char *q)
{
    if (r->end - q < 2 || q[0] != '<')
        return false;
    if (q[1] == '/') {
        q = html_skip_space(r, q + 2);
        return q < r->end && html_is_name_start(*q);
    }
    return html_is_name_start(q[1]);
}

// From after the opening dashes to "-->", or to a '>' after "--" and
// optional white space; line ends inside are kept.
static void html_skip_comment(HtmlReader *r)
{
    const unsigned char *q = r->p;
    for (;;) {
        if (q >= r->end) {
            r->p = q;
            html_error(r, "end of file before closing --> of comment");
        }
        if (q[0] == '-' && r->end - q >= 2 && q[1] == '-') {
            const unsigned char *s = html_skip_space(r, q + 2);
            if (s < r->end && *s == '>') {
                // Every CR skipped here is a lone one: a CR before LF stops
                // the white space.
                for (const unsigned char *t = q + 2; t < s; t++)
                    if (*t == '\r')
                        html_skipped_line_end(r, t);
                r->p = s + 1;
                return;
            }
            q++;
            continue;
        }
        size_t n = html_skipped_line_end(r, q);
        q += n ? n : 1;
    }
}

// From after the opening quote to the same quote.
static void html_skip_string(HtmlReader *r, int quote)
{
    const unsigned char *q = r->p;
    for (;;) {
        if (q >= r->end) {
            r->p = q;
            html_error(r, "end of file before closing %c of string", quote);
        }
        if (*q == quote) {
            r->p = q + 1;
            return;
        }
        size_t n = html_skipped_line_end(r, q);
        q += n ? n : 1;
    }
}

// A tag, from its '<' to its '>'. Only CODE tags have an effect: a start
// tag opens an element and an end tag closes one, unless the tag ends "/>".
static void html_read_tag(HtmlReader *r)
{
    const unsigned char *q = r->p + 1;
    bool end_tag = false;
    if (q < r->end && *q == '/') {
        end_tag = true;
        q++;
    }
    while (q < r->end && html_is_space(*q)) {
        size_t n = html_skipped_line_end(r, q);
        q += n ? n : 1;
    }
    const unsigned char *name = q;
    while (q < r->end && html_is_name_char(*q))
        q++;
    size_t name_length = (size_t)(q - name);

    for (;;) {
        if (q >= r->end) {
            r->p = q;
            html_error(r, "end of file before end of tag");
        }
        int c = *q;
        if (c == '>')
            break;
        if (c == '"' || c == '\'') {
            r->p = q + 1;
            html_skip_string(r, c);
            q = r->p;
        } else if (c == '<') {
            if (const unsigned char *s = html_at_comment(r, q)) {
                r->p = s;
                html_skip_comment(r);
                q = r->p;
            } else if (html_at_tag(r, q)) {
                r->p = q;
                html_error(r, "nested tag");
            } else {
                q++;
            }
        } else {
            size_t n = html_skipped_line_end(r, q);
            q += n ? n : 1;
        }
    }
    if (name_length == 4 && html_name_equal(name, "CODE", 4) && q[-1] != '/') {
        if (!end_tag)
            r->code_depth++;
        else if (r->code_depth > 0)
            r->code_depth--;
    }
    r->p = q + 1;
}

// The text of a CDATA section up to "]]>" is kept inside CODE; its line ends
// are kept everywhere, each as one LF. The end of the text ends the section.
static void html_copy_cdata(HtmlReader *r)
{
    const unsigned char *q = r->p;
    while (q < r->end) {
        if (r->end - q >= 3 && q[0] == ']' && q[1] == ']' && q[2] == '>') {
            q += 3;
            break;
        }
        if (size_t n = html_line_end_length(r, q)) {
            r->line++;
            html_put(r, '\n');
            q += n;
            continue;
        }
        if (r->code_depth > 0)
            html_put(r, *q);
        q++;
    }
    r->p = q;
}

// The value of a named reference, or -1 for an unknown name.
static long html_entity_lookup(const unsigned char *name, size_t length)
{
    if (length == 0 || length > HTML_ENTITY_NAME_MAX)
        return -1;
    for (const HtmlEntity &e : html_entities)
        if (strlen(e.name) == length && memcmp(e.name, name, length) == 0)
            return (long)e.code_point;
    return -1;
}

// A decoded reference is stored as one byte: a value that needs more, the
// value 0 (it would end the text) and the end-of-file character are refused.
static void html_put_reference(HtmlReader *r, uint32_t value)
{
    if (value == 0xA0)
        value = ' ';
    if (value > 0xFF)
        html_error(r, "character entity out of range");
    if (value == 0 || value == 0x1A)
        html_error(r, "invalid numeric character reference");
    html_put(r, (int)value);
}

static int html_digit_value(int c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

// A character reference at '&' inside CODE.
static void html_read_entity(HtmlReader *r)
{
    const unsigned char *amp = r->p;
    const unsigned char *q = amp + 1;
    if (q < r->end && *q == '#') {
        q++;
        int base = 10;
        if (q < r->end && (*q == 'x' || *q == 'X')) {
            base = 16;
            q++;
        }
        uint32_t value = 0;
        bool any_digit = false;
        for (;;) {
            if (q >= r->end) {
                r->p = q;
                html_error(r, "end of file before end of character entity");
            }
            int c = *q;
            int d = html_digit_value(c, base);
            if (d >= 0) {
                value = value * (uint32_t)base + (uint32_t)d;
                if (value > 0x10FFFF)
                    html_error(r, "character entity out of range");
                any_digit = true;
                q++;
                continue;
            }
            if (c == ';' && any_digit) {
                q++;
                break;
            }
            if ((c == '\n' || c == '\r' || c == '<') && any_digit)
                break;
            html_error(r, "invalid numeric character reference");
        }
        r->p = q;
        html_put_reference(r, value);
        return;
    }

    // A name runs to ';', or to a line end or '<'. The end found for one
    // name serves the following ones until the scan passes it, so that a
    // line full of '&' is not searched again for each of them.
    if (!r->name_end || r->name_end < q) {
        const unsigned char *e = q;
        while (e < r->end && *e != ';' && *e != '\n' && *e != '\r' && *e != '<')
            e++;
        r->name_end = e;
    }
    const unsigned char *e = r->name_end;
    if (e >= r->end) {
        r->p = e;
        html_error(r, "end of file before end of character entity");
    }
    long value = html_entity_lookup(q, (size_t)(e - q));
    if (value < 0) {
        html_put(r, '&');
        r->p = amp + 1;
        return;
    }
    r->p = *e == ';' ? e + 1 : e;
    html_put_reference(r, (uint32_t)value);
}

void html_to_source(HtmlReader *r, ByteBuffer *out)
{
    r->out = out;
    bytebuf_reserve(out, (size_t)(r->end - r->start) + 1);
    while (r->p < r->end) {
        const unsigned char *q = r->p;
        int c = *q;
        if (c == 0 || c == 0x1A)
            break;
        if (c == '\n') {
            r->line++;
            html_put(r, '\n');
            r->p++;
        } else if (c == '\r' && !(r->end - q >= 2 && q[1] == '\n')) {
            r->line++;
            html_put(r, '\r');
            r->p++;
        } else if (c == '&' && r->code_depth > 0) {
            html_read_entity(r);
        } else if (c == '<' && html_at_comment(r, q)) {
            r->p = html_at_comment(r, q);
            html_skip_comment(r);
        } else if (c == '<' && html_at_cdata(r, q)) {
            r->p += 9;
            html_copy_cdata(r);
        } else if (c == '<' && html_at_tag(r, q)) {
            html_read_tag(r);
        } else {
            if (r->code_depth > 0)
                html_put(r, c);
            r->p++;
        }
    }
    html_put(r, 0);
}
