// Static-data definition records: allocation from a free list, the append
// operations, merging of zero runs and the total size.
#include "repr/dt.h"

#include <cstring>

#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "repr/type.h"

// The module's state: the free list of released records (front-end heap).
struct DtState {
    DataDef *dt_free_records = nullptr;   // released records, linked through next
};
static DtState dt_state;

// This is a reference bound to the field inside dt_state, so code that uses the short name sees
// the cleared list as soon as dt_reset assigns a fresh state.
static DataDef *&dt_free_records = dt_state.dt_free_records;

// Drops the free list without giving its records back, so the next datadef_new allocates from the
// pool again.
void dt_reset()
{
    dt_state = DtState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    DT_IE_datadef_append_zeros = 83,
    DT_IE_datadef_mark_common = 176,
    DT_IE_datadef_size = 203,
};

void dt_assert(int line)
{
    fatal_internal_error("dt", line);
}

#define DT_CHECK(cond, number) do { if (!(cond)) dt_assert(number); } while (0)

DataDef *datadef_new(unsigned kind)
{
    DataDef *d = dt_free_records;
    if (d)
        dt_free_records = d->next;
    else
        d = (DataDef *)pool_alloc(sizeof(DataDef));
    // A reused record still holds its old kind, size, owner and link, so every record is cleared,
    // whichever source it came from.
    memset(d, 0, sizeof *d);
    d->kind = (uint8_t)kind;
    return d;
}

// Only these two kinds own a separate block of bytes. Inline bytes lie in the record itself, and a
// symbol address merely names its symbol.
static void dt_release(DataDef *d)
{
    if (d->kind == DD_string_addr || d->kind == DD_bytes)
        mem_release(d->data.bytes);
    d->data.bytes = nullptr;
    d->next = dt_free_records;
    dt_free_records = d;
}

void datadef_free_list(DataDef *list)
{
    while (list) {
        // The link is read first because dt_release overwrites next with the free-list link.
        DataDef *next = list->next;
        dt_release(list);
        list = next;
    }
}

// Returns the address of the null link that ends the list, which is list itself when the list is
// empty. Appending through it therefore needs no special case, but each append walks the whole
// list.
DataDef **datadef_last(DataDef **list)
{
    while (*list)
        list = &(*list)->next;
    return list;
}

void datadef_concat(DataDef **list, DataDef *other)
{
    *datadef_last(list) = other;
}

static DataDef *dt_append(DataDef **list, unsigned kind)
{
    DataDef *d = datadef_new(kind);
    *datadef_last(list) = d;
    return d;
}

static unsigned char *dt_copy_bytes(uint32_t n, const void *bytes)
{
    // A zero length still gets a block of one byte, so the record always has something for
    // dt_release to release.
    unsigned char *copy = (unsigned char *)mem_alloc_bytes(n ? n : 1);
    if (n)
        memcpy(copy, bytes, n);
    return copy;
}

// Returns the new record, or for n == 0 the present last record, which is null for an empty list.
// Of the append operations, only this one advances init_running_offset itself.
DataDef *datadef_append_zeros(DataDef **list, long n)
{
    DT_CHECK(n >= 0 && (unsigned long)n <= UINT32_MAX, DT_IE_datadef_append_zeros);
    if (n == 0) {
        DataDef *last = nullptr;
        for (DataDef *d = *list; d; d = d->next)
            last = d;
        return last;
    }
    DataDef *d = dt_append(list, DD_zeros);
    d->data.count = (uint32_t)n;
    init_running_offset += (uint32_t)n;
    return d;
}

void datadef_append_bytes(DataDef **list, uint32_t n, const void *bytes)
{
    if (n == 0)
        return;
    // Short data stays in the record: byte 0 of inl holds the length and the data follows it.
    // Longer data goes to a block of its own, with the length in size.
    if (n <= DD_INLINE_MAX) {
        DataDef *d = dt_append(list, DD_inline_bytes);
        d->data.inl[0] = (unsigned char)n;
        memcpy(d->data.inl + 1, bytes, n);
        return;
    }
    DataDef *d = dt_append(list, DD_bytes);
    d->data.bytes = dt_copy_bytes(n, bytes);
    d->size = n;
}

void datadef_append_dword(DataDef **list, uint32_t value)
{
    // The low byte comes first whatever the host's byte order: 0x12345678 is stored as 78 56 34
    // 12.
    unsigned char b[4] = {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                          (unsigned char)(value >> 24)};
    datadef_append_bytes(list, 4, b);
}

void datadef_append_string_address(DataDef **list, unsigned ptr_type, Symbol *owner, uint32_t n,
                                   const void *bytes)
{
    DataDef *d = dt_append(list, DD_string_addr);
    d->ptr_type = (uint8_t)ptr_type;
    d->owner = owner;
    d->data.bytes = dt_copy_bytes(n, bytes);
    // This is the length of the string. datadef_size counts only the pointer for such a record.
    d->size = n;
}

void datadef_append_symbol_address(DataDef **list, Symbol *s, uint32_t offset, unsigned ptr_type)
{
    DataDef *d = dt_append(list, DD_sym_addr);
    d->data.sym = s;
    d->offset = offset;
    d->ptr_type = (uint8_t)ptr_type;
}

void datadef_append_code_offset(DataDef **list, uint32_t offset)
{
    DataDef *d = dt_append(list, DD_code_offset);
    d->ptr_type = ty_cs_ptr;
    d->offset = offset;
}

void sym_init_static_data(Symbol *s)
{
    s->dt = datadef_new(DD_head);
}

void datadef_common_zeros(Symbol *s)
{
    datadef_append_zeros(&s->dt, typenode_size(s->type));
    // A type of size zero appends nothing, so the list can still be empty here.
    if (s->dt)
        s->dt->kind = DD_common;
}

void datadef_merge_zero_runs(DataDef *list)
{
    // After a merge d stays where it is and is compared with its new neighbour, so runs of 4, 8
    // and 2 become 12 and 2, then 14.
    for (DataDef *d = list; d;) {
        DataDef *n = d->next;
        if (d->kind == DD_zeros && n && n->kind == DD_zeros) {
            d->data.count += n->data.count;
            d->next = n->next;
            dt_release(n);
        } else {
            d = n;
        }
    }
}

// Two adjacent zero records do not pass this test until datadef_merge_zero_runs has joined them.
int datadef_is_all_zeros(DataDef *list)
{
    return list && list->kind == DD_zeros && !list->next;
}

void datadef_mark_common(DataDef *list)
{
    DT_CHECK(list && list->kind == DD_zeros, DT_IE_datadef_mark_common);
    list->kind = DD_common;
}

// Adds up the bytes of the records: three inline bytes, five zeros and a pointer of 4 bytes give
// 12. A common record adds nothing, whatever its count.
uint32_t datadef_size(DataDef *list)
{
    uint32_t size = 0;
    for (DataDef *d = list; d; d = d->next) {
        switch (d->kind) {
        case DD_string_addr:
        case DD_sym_addr:
        case DD_code_offset:
            size += (uint32_t)msc_type_size(d->ptr_type);
            break;
        case DD_zeros:
        case DD_head:
            size += d->data.count;
            break;
        case DD_bytes:
            size += d->size;
            break;
        case DD_common:
            break;
        case DD_inline_bytes:
            size += d->data.inl[0];
            break;
        default:
            dt_assert(DT_IE_datadef_size);
        }
    }
    return size;
}
