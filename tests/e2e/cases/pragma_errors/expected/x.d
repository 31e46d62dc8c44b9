/* Converted to D from x.h by quillan */
module x;
//C     #pragma pack(3)
//C     #pragma QRX foo
//C     #pragma foo
//C     #pragma pack(pop)
//C     #pragma setlocale("de_DE.UTF-8")
