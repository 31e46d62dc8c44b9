// The optimizer switches: "-name" and "+name" for the names of the table
// below; they set the optimizer flag word and the optimizer bits of the
// fifth settings word.
#include "foundation/go.h"

#include <cstring>

#include "foundation/util.h"
#include "include/settings.h"

// The module's state: the optimizer flag word, and whether a switch has
// started it (the first switch found while the word is still 0 starts it
// at the default).
struct GoState {
    uint32_t flags = 0;
    bool started = false;
};
static GoState go_state;

uint32_t &go_flags = go_state.flags;
static bool &go_started = go_state.started;

void go_reset()
{
    go_state = GoState{};
}

struct GoName {
    const char *name;
    uint32_t bits;
};

// Sorted by strcmp for the binary search.
static const GoName go_names[] = {
    {"O", GO_default},  {"all", GO_all},     {"cnp", GO_cnp},    {"cp", GO_cp},
    {"cse", GO_cse},    {"da", GO_da},       {"dc", GO_dc},      {"dv", GO_dv},
    {"li", GO_li},      {"liv", GO_liv},     {"local", GO_local}, {"loop", GO_loop},
    {"none", 0},        {"o", GO_default},   {"reg", GO_reg},    {"space", GO_time},
    {"speed", GO_time}, {"time", GO_time},   {"tree", GO_tree},  {"vbe", GO_vbe},
};

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    GO_IE_plus_O = 160,
};

[[noreturn]] static void go_assert(int line)
{
    fatal_internal_error("go", line);
}

static const GoName *go_lookup(const char *name)
{
    int lo = 0;
    int hi = (int)(sizeof go_names / sizeof go_names[0]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = strcmp(name, go_names[mid].name);
        if (c == 0)
            return &go_names[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int go_parse_switch(const char *arg)
{
    // Only '-' and '+' introduce switches; '/' begins a path.
    if (arg[0] != '-' && arg[0] != '+')
        return 0;
    const char *name = arg + 1;
    const GoName *entry = go_lookup(name);
    if (!entry)
        return 0;

    if (!go_started) {
        go_started = true;
        if (go_flags == 0)
            go_flags = GO_default;
    }

    bool is_default = strcmp(name, "O") == 0 || strcmp(name, "o") == 0;
    bool is_none = strcmp(name, "none") == 0;
    bool is_space = strcmp(name, "space") == 0;
    if (arg[0] == '-') {
        if (is_default || is_none)
            go_flags = GO_default;
        else if (is_space)
            go_flags |= GO_time;
        else
            go_flags &= ~entry->bits;
    } else {
        if (is_default)
            go_assert(GO_IE_plus_O);
        if (is_none)
            go_flags = 0;
        else if (is_space)
            go_flags &= ~GO_time;
        else
            go_flags |= entry->bits;
    }

    if (go_flags) {
        go_flags |= GO_dc | GO_tree;
        settings.flags4 |= (go_flags & GO_time) ? CMD4_opt_fa : CMD4_opt_space;
    } else {
        settings.flags4 &= ~(CMD4_opt_fa | CMD4_opt_space);
    }
    return 1;
}
