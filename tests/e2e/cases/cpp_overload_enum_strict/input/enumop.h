// Under -A- enum operands look for no operator function, and a non-member
// operator function needs a class parameter: the declaration is an error
// and "|" keeps its built-in meaning (int).
enum E { e1, e2 };
long long operator|(E, E);
enum { or_e = sizeof(e1 | e2) };
