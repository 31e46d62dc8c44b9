/* Places C++ try and structured __try blocks one after the other, in both orders. */
inline int first(int a) { try { a++; } catch (...) { } __try { a--; } __finally { a++; } return a; }
inline int second(int a) { __try { a--; } __except (1) { a++; } try { a++; } catch (int) { } return a; }
struct Kept { int x; };
