// The fixup flush: references to a symbol whose address was not known when
// the code was written are settled once the symbol is placed.
#include <cstring>

#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "foundation/tk.h"
#include "iasm/aa.h"
#include "iasm/cgen.h"
#include "iasm/cgen_fixup.h"
#include "include/symbol.h"

void cgen_fixups_flush(Symbol *s)
{
    AssocArray *table = cgen_state.fixups;
    if (!table)
        return;
    Fixup **head = (Fixup **)assoc_get(table, &s);
    if (!head)
        return;
    while (Fixup *f = *head) {
        if (s->segment == f->segment && (s->sclass == sc_static || s->sclass == sc_global) &&
            s->objnum == 0 && (f->flags & ci_self_rel)) {
            int size = cod_word_size();
            uint64_t v = (uint64_t)s->offset + (uint64_t)(int64_t)f->value - f->offset - (uint64_t)size;
            uint8_t bytes[8];
            for (int i = 0; i < size; i++)
                bytes[i] = (uint8_t)(v >> (8 * i));
            writer_hooks.obj.query_c(f->segment, f->offset, (unsigned)size, bytes);
        } else {
            writer_hooks.obj.query_d(f->segment, f->offset, (unsigned)f->value, s, f->flags);
        }
        *head = f->next;
        mem_release(f);
    }
    if (!cgen_state.keep_fixups)
        assoc_delete(table, &s);
}
