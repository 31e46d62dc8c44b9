/* assert.h for the 32-bit Windows target */
#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#ifdef __cplusplus
extern "C" {
#endif
void _assert(const char *message, const char *file, unsigned line);
#ifdef __cplusplus
}
#endif
#define assert(e) ((e) ? (void)0 : _assert(#e, __FILE__, __LINE__))
#endif
