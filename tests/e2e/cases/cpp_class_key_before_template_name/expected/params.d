/* Converted to D from params.h by quillan */
module params;
//C     template<class T> class Array;
//C     template<struct Array, struct Array,
