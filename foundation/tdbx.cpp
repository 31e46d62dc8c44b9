// Type-database hook of the exit path.  No switch of this tool opens a type
// database, so there is never one to close.
#include "foundation/tdbx.h"

// The module's state: the database's file name, which the output layer
// may move into the output directory.
struct TdbState {
    const char *name = "pvlk.tdb";
};
static TdbState tdb_state;

const char *&tdb_name = tdb_state.name;

void tdb_reset()
{
    tdb_state = TdbState{};
}

void tdb_close()
{
}
