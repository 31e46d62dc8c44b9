/* Defines the macro NEW as 2 for the including file. */
#define NEW 2
