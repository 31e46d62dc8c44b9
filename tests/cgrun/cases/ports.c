/* Port input and output, and inline machine-code bytes: checked by
   disassembly, as the emulator has no ports. */
typedef unsigned int uint32_t;
typedef unsigned short uint16_t;
typedef unsigned char uint8_t;

uint8_t _inline_inp(int port);
uint16_t _inline_inpw(uint16_t port);
uint32_t _inline_inpl(int port);
void _inline_outp(int port, uint8_t v);
void _inline_outpw(uint16_t port, uint16_t v);
void _inline_outpl(uint16_t port, uint32_t v);

uint8_t in_low(void) { return _inline_inp(0x60); }
uint8_t in_high(void) { return _inline_inp(0x3F8); }
uint16_t in_word(uint16_t port) { return _inline_inpw(port); }
uint32_t in_long(void) { return _inline_inpl(0x40); }
void out_byte(uint8_t v) { _inline_outp(0x61, v); }
void out_word(uint16_t port, uint16_t v) { _inline_outpw(port, v); }
void out_long(uint16_t port, uint32_t v) { _inline_outpl(port, v); }
int emitted(void) { __emit__(0x90, 0xF8); return 0; }
