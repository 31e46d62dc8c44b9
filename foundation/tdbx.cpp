// Type-database hook of the exit path.  No switch of this tool opens a type
// database, so there is never one to close.
#include "foundation/tdbx.h"

const char *tdb_name = "pvlk.tdb";

void tdb_close()
{
}
