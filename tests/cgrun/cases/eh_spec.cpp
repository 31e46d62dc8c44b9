// Exception specifications: one listed type, and none thrown.
int throws_int(int x) throw(int) { return x + 1; }
int throws_none(int x) throw() { return x; }
int plain(int x) { return x; }
