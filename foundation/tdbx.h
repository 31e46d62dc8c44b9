// Type-database hook of the exit path; no database is ever opened.
#pragma once

extern const char *&tdb_name;   // default "pvlk.tdb"
void tdb_close();
void tdb_reset();
