#pragma pack(3)
#pragma QRX foo
#pragma foo
#pragma pack(pop)
#pragma setlocale("de_DE.UTF-8")
