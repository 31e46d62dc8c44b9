/* Array, declared as a class template, reappears after a class key. */
template<class T> class Array;
template<struct Array, struct Array,
