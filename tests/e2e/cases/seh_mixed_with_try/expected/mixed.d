/* Converted to D from mixed.h by quillan */
module mixed;
//C     inline int first(int a) { try { a++; } catch (...) { } __try { a--; } __finally { a++; } return a; }
//C     inline int second(int a) { __try { a--; } __except (1) { a++; } try { a++; } catch (int) { } return a; }
//C     struct Kept { int x; };
struct Kept
{
    int x;
}
