/* Mixes virtual functions, bit-fields, an anonymous union and a virtual base with data members
   placed before and after them. */
struct A { int x; virtual int f(); };
struct V { virtual int f(); int x; };
struct T { short s; char c; int i; virtual void g(); unsigned u : 3; unsigned w : 4; int k; };
struct U { char a; union { int p; short q; }; virtual ~U(); };
struct W : virtual A { int y; };
