// Compile-time checks of data tables written one row per entity: that the
// rows of a code-indexed table are in code order, that a table has all the
// rows its size promises, and that a name table searched by
// string_table_search is sorted.
#pragma once

// True when codes[i] is first + i for every row.
template <typename Code, int N>
constexpr bool table_in_code_order(const Code (&codes)[N], int first = 0)
{
    for (int i = 0; i < N; i++)
        if ((int)codes[i] != first + i)
            return false;
    return true;
}

// The order of string_table_search: bytes compared as unsigned, the
// terminating zero included.
constexpr int table_name_compare(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (int)(unsigned char)*a - (int)(unsigned char)*b;
}

// True when each name sorts strictly after the one before it.
template <int N>
constexpr bool table_names_sorted(const char *const (&names)[N])
{
    for (int i = 1; i < N; i++)
        if (table_name_compare(names[i - 1], names[i]) >= 0)
            return false;
    return true;
}

// True when every row has a name: a table declared with more rows than it
// is given ends in rows of zeros, which this catches.
template <typename Row, int N>
constexpr bool table_rows_named(const Row (&rows)[N])
{
    for (int i = 0; i < N; i++)
        if (!rows[i].name)
            return false;
    return true;
}

// The same for a table of names.
template <int N>
constexpr bool table_names_present(const char *const (&names)[N])
{
    for (int i = 0; i < N; i++)
        if (!names[i])
            return false;
    return true;
}
