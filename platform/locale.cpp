// The locale stand-in: a small table of languages and code pages.
#include "platform/locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Lead-byte sets of the known code pages.
enum LeadSet { LEAD_none, LEAD_sjis, LEAD_wide };

struct CodePage {
    int number;
    LeadSet lead;
};

const CodePage code_pages[] = {
    {437, LEAD_none}, {850, LEAD_none}, {1252, LEAD_none},
    {932, LEAD_sjis}, {936, LEAD_wide}, {949, LEAD_wide}, {950, LEAD_wide},
};

// Languages with their default code page.
struct Language {
    const char *name;
    int code_page;
};

const Language languages[] = {
    {"american", 1252}, {"english", 1252}, {"enu", 1252}, {"eng", 1252},
    {"french", 1252},   {"fra", 1252},     {"german", 1252}, {"deu", 1252},
    {"italian", 1252},  {"ita", 1252},     {"spanish", 1252}, {"esp", 1252},
    {"japanese", 932},  {"jpn", 932},
    {"chinese", 936},   {"chinese-simplified", 936}, {"chs", 936},
    {"chinese-traditional", 950}, {"cht", 950},
    {"korean", 949},    {"kor", 949},
};

// The module's state: the lead bytes of the locale in force ("C" at start).
struct LocaleState {
    LeadSet current_lead = LEAD_none;
};
LocaleState locale_state;

// A reference into locale_state, so the struct assignment in platform_locale_reset shows through
// it as well: the assignment writes the same object and does not move it.
LeadSet &current_lead = locale_state.current_lead;

const CodePage *code_page_numbered(int n)
{
    for (const CodePage &cp : code_pages)
        if (cp.number == n)
            return &cp;
    return nullptr;
}

// The code page of a name's digits after ".", or null.
const CodePage *find_code_page(const char *digits)
{
    // At most five digits keeps atoi within the range of int. Leading zeros pass, so "00932" finds
    // 932, while "" and "000932" are refused.
    if (!*digits || strlen(digits) > 5)
        return nullptr;
    for (const char *p = digits; *p; p++)
        if (!isdigit((unsigned char)*p))
            return nullptr;
    return code_page_numbered(atoi(digits));
}

// A country part: letters, blanks, '-' and '\'', not empty.
bool plain_country(const char *p, const char *end)
{
    if (p == end)
        return false;
    for (; p < end; p++) {
        unsigned char c = (unsigned char)*p;
        if (!isalpha(c) && c != ' ' && c != '-' && c != '\'')
            return false;
    }
    return true;
}

}  // namespace

void platform_locale_reset()
{
    locale_state = LocaleState{};
}

bool platform_setlocale(const char *name)
{
    if (!name)
        return false;
    if (!strcasecmp(name, "C")) {
        current_lead = LEAD_none;
        return true;
    }
    const char *dot = strchr(name, '.');
    const char *lang_end = dot ? dot : name + strlen(name);
    // The search stops at the dot, so an underscore after it lands in the digits and fails there.
    // "japanese_japan.932" splits into the language "japanese", the country "japan" and the digits
    // "932".
    const char *underscore = (const char *)memchr(name, '_', (size_t)(lang_end - name));
    const char *country_end = lang_end;
    if (underscore)
        lang_end = underscore;

    const CodePage *cp = nullptr;
    if (lang_end == name) {
        // ".932": a code page alone.
        if (underscore || !dot)
            return false;
    } else {
        const Language *lang = nullptr;
        size_t n = (size_t)(lang_end - name);
        // The lengths must agree first, since strncasecmp over n characters alone would let "eng"
        // match "english" and "chinese" match "chinese-simplified".
        for (const Language &l : languages)
            if (strlen(l.name) == n && !strncasecmp(l.name, name, n))
                lang = &l;
        if (!lang)
            return false;
        if (underscore && !plain_country(underscore + 1, country_end))
            return false;
        if (!dot)
            cp = code_page_numbered(lang->code_page);
    }
    // An explicit page overrides the language's default without having to suit it: "japanese.1252"
    // is accepted and has no lead bytes.
    if (dot)
        cp = find_code_page(dot + 1);
    if (!cp)
        return false;
    // Written after the last check, so that each refusal above leaves the lead set as it was.
    current_lead = cp->lead;
    return true;
}

bool platform_locale_lead_byte(int c)
{
    // The ranges are for byte values 0 to 255. A negative value, such as EOF or a sign-extended
    // char, matches no range and gives false, so bytes from a signed char must be widened as
    // unsigned.
    switch (current_lead) {
    case LEAD_sjis:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case LEAD_wide:
        return c >= 0x81 && c <= 0xFE;
    case LEAD_none:
        break;
    }
    return false;
}
