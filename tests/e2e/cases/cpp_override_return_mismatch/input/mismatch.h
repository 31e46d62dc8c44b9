/* Q declares g with return type long where P has int. */
struct P { virtual ~P(); virtual int g(); };
struct Q : P { virtual ~Q(); long g(); };
