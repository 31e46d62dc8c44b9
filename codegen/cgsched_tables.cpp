// The scheduler's constant tables, one row per opcode byte, reg field or
// x87 form: what each instruction reads and writes, its Pentium pairing
// class and its P6 micro-operation count.
#include "codegen/cgsched.h"

namespace {

// Short names of the effect bits, for the rows below.
constexpr uint32_t AX = 0x01;
constexpr uint32_t CX = 0x02;
constexpr uint32_t DX = 0x04;
constexpr uint32_t BX = 0x08;
constexpr uint32_t SP = 0x10;
constexpr uint32_t BP = 0x20;
constexpr uint32_t SI = 0x40;
constexpr uint32_t DI = 0x80;
constexpr uint32_t EA = sm_ea;
constexpr uint32_t REG = sm_regfield;
constexpr uint32_t ANY = sm_any;
constexpr uint32_t BYTE = sm_byte;
constexpr uint32_t SW = sm_x87_sw;
constexpr uint32_t MEM = sm_mem;
constexpr uint32_t TOP = sm_x87_top;
constexpr uint32_t FLAGS = sm_flags;

}  // namespace

// Reads and writes by opcode byte.
const SchedEffect sched_main_effects[256] = {
    {EA | REG | BYTE, EA | BYTE | FLAGS},  // 00
    {EA | REG, EA | FLAGS},  // 01
    {EA | REG | BYTE, REG | BYTE | FLAGS},  // 02
    {EA | REG, REG | FLAGS},  // 03
    {AX, AX | FLAGS},  // 04
    {AX, AX | FLAGS},  // 05
    {ANY, ANY},  // 06
    {ANY, ANY},  // 07
    {EA | REG | BYTE, EA | BYTE | FLAGS},  // 08
    {EA | REG, EA | FLAGS},  // 09
    {EA | REG | BYTE, REG | BYTE | FLAGS},  // 0A
    {EA | REG, REG | FLAGS},  // 0B
    {AX, AX | FLAGS},  // 0C
    {AX, AX | FLAGS},  // 0D
    {ANY, ANY},  // 0E
    {ANY, ANY},  // 0F
    {EA | REG | BYTE | FLAGS, EA | BYTE | FLAGS},  // 10
    {EA | REG | FLAGS, EA | FLAGS},  // 11
    {EA | REG | BYTE | FLAGS, REG | BYTE | FLAGS},  // 12
    {EA | REG | FLAGS, REG | FLAGS},  // 13
    {AX | FLAGS, AX | FLAGS},  // 14
    {AX | FLAGS, AX | FLAGS},  // 15
    {ANY, ANY},  // 16
    {ANY, ANY},  // 17
    {EA | REG | BYTE | FLAGS, EA | BYTE | FLAGS},  // 18
    {EA | REG | FLAGS, EA | FLAGS},  // 19
    {EA | REG | BYTE | FLAGS, REG | BYTE | FLAGS},  // 1A
    {EA | REG | FLAGS, REG | FLAGS},  // 1B
    {AX | FLAGS, AX | FLAGS},  // 1C
    {AX | FLAGS, AX | FLAGS},  // 1D
    {ANY, ANY},  // 1E
    {ANY, ANY},  // 1F
    {EA | REG | BYTE, EA | BYTE | FLAGS},  // 20
    {EA | REG, EA | FLAGS},  // 21
    {EA | REG | BYTE, REG | BYTE | FLAGS},  // 22
    {EA | REG, REG | FLAGS},  // 23
    {AX, AX | FLAGS},  // 24
    {AX, AX | FLAGS},  // 25
    {ANY, ANY},  // 26
    {AX | FLAGS, AX | FLAGS},  // 27
    {EA | REG | BYTE, EA | BYTE | FLAGS},  // 28
    {EA | REG, EA | FLAGS},  // 29
    {EA | REG | BYTE, REG | BYTE | FLAGS},  // 2A
    {EA | REG, REG | FLAGS},  // 2B
    {AX, AX | FLAGS},  // 2C
    {AX, AX | FLAGS},  // 2D
    {ANY, ANY},  // 2E
    {AX | FLAGS, AX | FLAGS},  // 2F
    {EA | REG | BYTE, EA | BYTE | FLAGS},  // 30
    {EA | REG, EA | FLAGS},  // 31
    {EA | REG | BYTE, REG | BYTE | FLAGS},  // 32
    {EA | REG, REG | FLAGS},  // 33
    {AX, AX | FLAGS},  // 34
    {AX, AX | FLAGS},  // 35
    {ANY, ANY},  // 36
    {AX | FLAGS, AX | FLAGS},  // 37
    {EA | REG | BYTE, FLAGS},  // 38
    {EA | REG, FLAGS},  // 39
    {EA | REG | BYTE, FLAGS},  // 3A
    {EA | REG, FLAGS},  // 3B
    {AX, FLAGS},  // 3C
    {AX, FLAGS},  // 3D
    {ANY, ANY},  // 3E
    {ANY, ANY},  // 3F
    {AX, AX | FLAGS},  // 40
    {CX, CX | FLAGS},  // 41
    {DX, DX | FLAGS},  // 42
    {BX, BX | FLAGS},  // 43
    {SP, SP | FLAGS},  // 44
    {BP, BP | FLAGS},  // 45
    {SI, SI | FLAGS},  // 46
    {DI, DI | FLAGS},  // 47
    {AX, AX | FLAGS},  // 48
    {CX, CX | FLAGS},  // 49
    {DX, DX | FLAGS},  // 4A
    {BX, BX | FLAGS},  // 4B
    {SP, SP | FLAGS},  // 4C
    {BP, BP | FLAGS},  // 4D
    {SI, SI | FLAGS},  // 4E
    {DI, DI | FLAGS},  // 4F
    {AX | SP, SP | MEM},  // 50
    {CX | SP, SP | MEM},  // 51
    {DX | SP, SP | MEM},  // 52
    {BX | SP, SP | MEM},  // 53
    {SP, SP | MEM},  // 54
    {SP | BP, SP | MEM},  // 55
    {SP | SI, SP | MEM},  // 56
    {SP | DI, SP | MEM},  // 57
    {SP | MEM, AX | SP},  // 58
    {SP | MEM, CX | SP},  // 59
    {SP | MEM, DX | SP},  // 5A
    {SP | MEM, BX | SP},  // 5B
    {SP | MEM, SP},  // 5C
    {SP | MEM, SP | BP},  // 5D
    {SP | MEM, SP | SI},  // 5E
    {SP | MEM, SP | DI},  // 5F
    {ANY, ANY},  // 60
    {ANY, ANY},  // 61
    {ANY, ANY},  // 62
    {ANY, ANY},  // 63
    {ANY, ANY},  // 64
    {ANY, ANY},  // 65
    {ANY, ANY},  // 66
    {ANY, ANY},  // 67
    {SP, SP | MEM},  // 68
    {EA, REG | FLAGS},  // 69
    {SP, SP | MEM},  // 6A
    {EA, REG | FLAGS},  // 6B
    {ANY, ANY},  // 6C
    {ANY, ANY},  // 6D
    {ANY, ANY},  // 6E
    {ANY, ANY},  // 6F
    {ANY | FLAGS, ANY},  // 70
    {ANY | FLAGS, ANY},  // 71
    {ANY | FLAGS, ANY},  // 72
    {ANY | FLAGS, ANY},  // 73
    {ANY | FLAGS, ANY},  // 74
    {ANY | FLAGS, ANY},  // 75
    {ANY | FLAGS, ANY},  // 76
    {ANY | FLAGS, ANY},  // 77
    {ANY | FLAGS, ANY},  // 78
    {ANY | FLAGS, ANY},  // 79
    {ANY | FLAGS, ANY},  // 7A
    {ANY | FLAGS, ANY},  // 7B
    {ANY | FLAGS, ANY},  // 7C
    {ANY | FLAGS, ANY},  // 7D
    {ANY | FLAGS, ANY},  // 7E
    {ANY | FLAGS, ANY},  // 7F
    {ANY, ANY},  // 80
    {ANY, ANY},  // 81
    {ANY, ANY},  // 82
    {ANY, ANY},  // 83
    {EA | REG | BYTE, FLAGS},  // 84
    {EA | REG, FLAGS},  // 85
    {EA | REG | BYTE, EA | REG | BYTE},  // 86
    {EA | REG, EA | REG},  // 87
    {REG | BYTE, EA | BYTE},  // 88
    {REG, EA},  // 89
    {EA | BYTE, REG | BYTE},  // 8A
    {EA, REG},  // 8B
    {ANY, ANY},  // 8C
    {EA, REG},  // 8D
    {ANY, ANY},  // 8E
    {SP | MEM, SP | EA},  // 8F
    {0, 0},  // 90
    {AX | CX, AX | CX},  // 91
    {AX | DX, AX | DX},  // 92
    {AX | BX, AX | BX},  // 93
    {AX | SP, AX | SP},  // 94
    {AX | BP, AX | BP},  // 95
    {AX | SI, AX | SI},  // 96
    {AX | DI, AX | DI},  // 97
    {AX, AX},  // 98
    {AX, DX},  // 99
    {ANY, ANY | FLAGS},  // 9A
    {ANY, ANY},  // 9B
    {SP | FLAGS, SP | MEM},  // 9C
    {SP | MEM, SP | FLAGS},  // 9D
    {AX, FLAGS},  // 9E
    {FLAGS, AX},  // 9F
    {MEM, AX},  // A0
    {MEM, AX},  // A1
    {AX, MEM},  // A2
    {AX, MEM},  // A3
    {ANY, ANY},  // A4
    {ANY, ANY},  // A5
    {ANY, ANY},  // A6
    {ANY, ANY},  // A7
    {AX, FLAGS},  // A8
    {AX, FLAGS},  // A9
    {ANY, ANY},  // AA
    {ANY, ANY},  // AB
    {ANY, ANY},  // AC
    {ANY, ANY},  // AD
    {ANY, ANY},  // AE
    {ANY, ANY},  // AF
    {0, AX},  // B0
    {0, CX},  // B1
    {0, DX},  // B2
    {0, BX},  // B3
    {0, AX},  // B4
    {0, CX},  // B5
    {0, DX},  // B6
    {0, BX},  // B7
    {0, AX},  // B8
    {0, CX},  // B9
    {0, DX},  // BA
    {0, BX},  // BB
    {0, SP},  // BC
    {0, BP},  // BD
    {0, SI},  // BE
    {0, DI},  // BF
    {EA | BYTE, EA | BYTE | FLAGS},  // C0
    {EA, EA | FLAGS},  // C1
    {ANY, ANY},  // C2
    {ANY, ANY},  // C3
    {ANY, ANY},  // C4
    {ANY, ANY},  // C5
    {0, EA | BYTE},  // C6
    {0, EA},  // C7
    {ANY, ANY},  // C8
    {ANY, ANY},  // C9
    {ANY, ANY},  // CA
    {ANY, ANY},  // CB
    {ANY, ANY},  // CC
    {ANY, ANY},  // CD
    {ANY, ANY},  // CE
    {ANY, ANY},  // CF
    {EA | BYTE, EA | BYTE | FLAGS},  // D0
    {EA, EA | FLAGS},  // D1
    {CX | EA | BYTE, EA | BYTE | FLAGS},  // D2
    {CX | EA, EA | FLAGS},  // D3
    {AX, AX | FLAGS},  // D4
    {AX, AX | FLAGS},  // D5
    {ANY, ANY},  // D6
    {AX | BX | MEM, AX},  // D7
    {ANY, ANY},  // D8
    {ANY, ANY},  // D9
    {ANY, ANY},  // DA
    {ANY, ANY},  // DB
    {ANY, ANY},  // DC
    {ANY, ANY},  // DD
    {ANY, ANY},  // DE
    {ANY, ANY},  // DF
    {CX | ANY | FLAGS, CX | ANY},  // E0
    {CX | ANY | FLAGS, CX | ANY},  // E1
    {CX | ANY, CX | ANY},  // E2
    {CX | ANY, ANY},  // E3
    {ANY, ANY},  // E4
    {ANY, ANY},  // E5
    {ANY, ANY},  // E6
    {ANY, ANY},  // E7
    {ANY, ANY | FLAGS},  // E8
    {ANY, ANY},  // E9
    {ANY, ANY},  // EA
    {ANY, ANY},  // EB
    {DX | ANY, AX | ANY},  // EC
    {DX | ANY, AX | ANY},  // ED
    {AX | DX | ANY, ANY},  // EE
    {AX | DX | ANY, ANY},  // EF
    {ANY, ANY},  // F0
    {ANY, ANY},  // F1
    {ANY, ANY},  // F2
    {ANY, ANY},  // F3
    {ANY, ANY},  // F4
    {FLAGS, FLAGS},  // F5
    {ANY, ANY},  // F6
    {ANY, ANY},  // F7
    {0, FLAGS},  // F8
    {0, FLAGS},  // F9
    {ANY, ANY},  // FA
    {ANY, ANY},  // FB
    {ANY, ANY},  // FC
    {ANY, ANY},  // FD
    {EA | BYTE, EA | BYTE | FLAGS},  // FE
    {ANY, ANY},  // FF
};

// Group 0x80-0x83 by reg field; 0x80 adds BYTE to both sides.
const SchedEffect sched_group_80_effects[8] = {
    {EA, EA | FLAGS},  // /0
    {EA, EA | FLAGS},  // /1
    {EA | FLAGS, EA | FLAGS},  // /2
    {EA | FLAGS, EA | FLAGS},  // /3
    {EA, EA | FLAGS},  // /4
    {EA, EA | FLAGS},  // /5
    {EA, EA | FLAGS},  // /6
    {EA, FLAGS},  // /7
};

// Group 0xF6 by reg field.
const SchedEffect sched_group_f6_effects[8] = {
    {EA | BYTE, FLAGS},  // /0
    {ANY, ANY},  // /1
    {EA | BYTE, EA | BYTE},  // /2
    {EA | BYTE, EA | BYTE | FLAGS},  // /3
    {AX | EA | BYTE, AX | FLAGS},  // /4
    {AX | EA | BYTE, AX | FLAGS},  // /5
    {AX | EA | BYTE, AX | FLAGS},  // /6
    {AX | EA | BYTE, AX | FLAGS},  // /7
};

// Group 0xF7 by reg field.
const SchedEffect sched_group_f7_effects[8] = {
    {EA, FLAGS},  // /0
    {ANY, ANY},  // /1
    {EA, EA},  // /2
    {EA, EA | FLAGS},  // /3
    {AX | EA, AX | DX | FLAGS},  // /4
    {AX | EA, AX | DX | FLAGS},  // /5
    {AX | DX | EA, AX | DX | FLAGS},  // /6
    {AX | DX | EA, AX | DX | FLAGS},  // /7
};

// Group 0xFF by reg field.
const SchedEffect sched_group_ff_effects[8] = {
    {EA, EA | FLAGS},  // /0
    {EA, EA | FLAGS},  // /1
    {EA | ANY, ANY},  // /2
    {EA | ANY, ANY},  // /3
    {EA | ANY, ANY},  // /4
    {EA | ANY, ANY},  // /5
    {SP | EA, SP | MEM},  // /6
    {ANY, ANY},  // /7
};

// Memory forms of 0xD8-0xDF, by opcode and reg field.
const SchedEffect sched_x87_mem_effects[8][8] = {
    {
        {EA | TOP, SW | TOP},  // D8 /0
        {EA | TOP, SW | TOP},  // D8 /1
        {EA | TOP, SW},  // D8 /2
        {EA | TOP, SW | TOP},  // D8 /3
        {EA | TOP, SW | TOP},  // D8 /4
        {EA | TOP, SW | TOP},  // D8 /5
        {EA | TOP, SW | TOP},  // D8 /6
        {EA | TOP, SW | TOP},  // D8 /7
    },
    {
        {EA, SW | TOP},  // D9 /0
        {ANY, ANY},  // D9 /1
        {TOP, EA | SW},  // D9 /2
        {TOP, EA | SW | TOP},  // D9 /3
        {ANY, ANY},  // D9 /4
        {ANY, ANY},  // D9 /5
        {ANY, ANY},  // D9 /6
        {ANY, ANY},  // D9 /7
    },
    {
        {EA | TOP, SW | TOP},  // DA /0
        {EA | TOP, SW | TOP},  // DA /1
        {EA | TOP, SW},  // DA /2
        {EA | TOP, SW | TOP},  // DA /3
        {EA | TOP, SW | TOP},  // DA /4
        {EA | TOP, SW | TOP},  // DA /5
        {EA | TOP, SW | TOP},  // DA /6
        {EA | TOP, SW | TOP},  // DA /7
    },
    {
        {EA, SW | TOP},  // DB /0
        {TOP, EA | SW | TOP},  // DB /1
        {TOP, EA | SW},  // DB /2
        {TOP, EA | SW | TOP},  // DB /3
        {ANY, ANY},  // DB /4
        {EA, SW | TOP},  // DB /5
        {ANY, ANY},  // DB /6
        {TOP, EA | SW | TOP},  // DB /7
    },
    {
        {EA | TOP, SW | TOP},  // DC /0
        {EA | TOP, SW | TOP},  // DC /1
        {EA | TOP, SW},  // DC /2
        {EA | TOP, SW | TOP},  // DC /3
        {EA | TOP, SW | TOP},  // DC /4
        {EA | TOP, SW | TOP},  // DC /5
        {EA | TOP, SW | TOP},  // DC /6
        {EA | TOP, SW | TOP},  // DC /7
    },
    {
        {EA, SW | TOP},  // DD /0
        {TOP, EA | SW | TOP},  // DD /1
        {TOP, EA | SW},  // DD /2
        {TOP, EA | SW | TOP},  // DD /3
        {ANY, ANY},  // DD /4
        {ANY, ANY},  // DD /5
        {ANY, ANY},  // DD /6
        {SW, EA},  // DD /7
    },
    {
        {EA | TOP, SW | TOP},  // DE /0
        {EA | TOP, SW | TOP},  // DE /1
        {EA | TOP, SW},  // DE /2
        {EA | TOP, SW | TOP},  // DE /3
        {EA | TOP, SW | TOP},  // DE /4
        {EA | TOP, SW | TOP},  // DE /5
        {EA | TOP, SW | TOP},  // DE /6
        {EA | TOP, SW | TOP},  // DE /7
    },
    {
        {EA, SW | TOP},  // DF /0
        {TOP, EA | SW | TOP},  // DF /1
        {TOP, EA | SW},  // DF /2
        {TOP, EA | SW | TOP},  // DF /3
        {EA, SW | TOP},  // DF /4
        {EA, SW | TOP},  // DF /5
        {TOP, EA | SW | TOP},  // DF /6
        {TOP, EA | SW | TOP},  // DF /7
    },
};

// Pentium pairing class by opcode byte.
const uint8_t sched_pair_classes[256] = {
    3,  // 00
    3,  // 01
    3,  // 02
    3,  // 03
    3,  // 04
    3,  // 05
    0,  // 06
    0,  // 07
    3,  // 08
    3,  // 09
    3,  // 0A
    3,  // 0B
    3,  // 0C
    3,  // 0D
    0,  // 0E
    0,  // 0F
    1,  // 10
    1,  // 11
    1,  // 12
    1,  // 13
    1,  // 14
    1,  // 15
    0,  // 16
    0,  // 17
    1,  // 18
    1,  // 19
    1,  // 1A
    1,  // 1B
    1,  // 1C
    1,  // 1D
    0,  // 1E
    0,  // 1F
    3,  // 20
    3,  // 21
    3,  // 22
    3,  // 23
    3,  // 24
    3,  // 25
    0,  // 26
    0,  // 27
    3,  // 28
    3,  // 29
    3,  // 2A
    3,  // 2B
    3,  // 2C
    3,  // 2D
    0,  // 2E
    0,  // 2F
    3,  // 30
    3,  // 31
    3,  // 32
    3,  // 33
    3,  // 34
    3,  // 35
    0,  // 36
    0,  // 37
    3,  // 38
    3,  // 39
    3,  // 3A
    3,  // 3B
    3,  // 3C
    3,  // 3D
    0,  // 3E
    0,  // 3F
    3,  // 40
    3,  // 41
    3,  // 42
    3,  // 43
    3,  // 44
    3,  // 45
    3,  // 46
    3,  // 47
    3,  // 48
    3,  // 49
    3,  // 4A
    3,  // 4B
    3,  // 4C
    3,  // 4D
    3,  // 4E
    3,  // 4F
    7,  // 50
    7,  // 51
    7,  // 52
    7,  // 53
    7,  // 54
    7,  // 55
    7,  // 56
    7,  // 57
    7,  // 58
    7,  // 59
    7,  // 5A
    7,  // 5B
    7,  // 5C
    7,  // 5D
    7,  // 5E
    7,  // 5F
    0,  // 60
    0,  // 61
    0,  // 62
    0,  // 63
    0,  // 64
    0,  // 65
    0,  // 66
    0,  // 67
    7,  // 68
    0,  // 69
    7,  // 6A
    0,  // 6B
    0,  // 6C
    0,  // 6D
    0,  // 6E
    0,  // 6F
    10,  // 70
    10,  // 71
    10,  // 72
    10,  // 73
    10,  // 74
    10,  // 75
    10,  // 76
    10,  // 77
    10,  // 78
    10,  // 79
    10,  // 7A
    10,  // 7B
    10,  // 7C
    10,  // 7D
    10,  // 7E
    10,  // 7F
    0,  // 80
    0,  // 81
    0,  // 82
    0,  // 83
    0,  // 84
    0,  // 85
    0,  // 86
    0,  // 87
    3,  // 88
    3,  // 89
    3,  // 8A
    3,  // 8B
    0,  // 8C
    3,  // 8D
    0,  // 8E
    0,  // 8F
    0,  // 90
    0,  // 91
    0,  // 92
    0,  // 93
    0,  // 94
    0,  // 95
    0,  // 96
    0,  // 97
    0,  // 98
    0,  // 99
    0,  // 9A
    0,  // 9B
    0,  // 9C
    0,  // 9D
    0,  // 9E
    0,  // 9F
    3,  // A0
    3,  // A1
    3,  // A2
    3,  // A3
    0,  // A4
    0,  // A5
    0,  // A6
    0,  // A7
    3,  // A8
    3,  // A9
    0,  // AA
    0,  // AB
    0,  // AC
    0,  // AD
    0,  // AE
    0,  // AF
    3,  // B0
    3,  // B1
    3,  // B2
    3,  // B3
    3,  // B4
    3,  // B5
    3,  // B6
    3,  // B7
    3,  // B8
    3,  // B9
    3,  // BA
    3,  // BB
    3,  // BC
    3,  // BD
    3,  // BE
    3,  // BF
    0,  // C0
    0,  // C1
    0,  // C2
    0,  // C3
    0,  // C4
    0,  // C5
    0,  // C6
    0,  // C7
    0,  // C8
    0,  // C9
    0,  // CA
    0,  // CB
    0,  // CC
    0,  // CD
    0,  // CE
    0,  // CF
    1,  // D0
    1,  // D1
    0,  // D2
    0,  // D3
    0,  // D4
    0,  // D5
    0,  // D6
    0,  // D7
    16,  // D8
    0,  // D9
    16,  // DA
    16,  // DB
    0,  // DC
    0,  // DD
    16,  // DE
    0,  // DF
    0,  // E0
    0,  // E1
    0,  // E2
    0,  // E3
    0,  // E4
    0,  // E5
    0,  // E6
    0,  // E7
    6,  // E8
    2,  // E9
    0,  // EA
    2,  // EB
    0,  // EC
    0,  // ED
    0,  // EE
    0,  // EF
    0,  // F0
    0,  // F1
    0,  // F2
    0,  // F3
    0,  // F4
    0,  // F5
    0,  // F6
    0,  // F7
    0,  // F8
    0,  // F9
    0,  // FA
    0,  // FB
    0,  // FC
    0,  // FD
    0,  // FE
    0,  // FF
};

// P6 micro-operations by opcode byte; 0 sends the opcode to the decoding
// rules by operand.
const uint8_t sched_uop_table[256] = {
    0,  // 00
    0,  // 01
    0,  // 02
    0,  // 03
    1,  // 04
    1,  // 05
    4,  // 06
    5,  // 07
    0,  // 08
    0,  // 09
    0,  // 0A
    0,  // 0B
    1,  // 0C
    1,  // 0D
    4,  // 0E
    0,  // 0F
    0,  // 10
    0,  // 11
    0,  // 12
    0,  // 13
    2,  // 14
    2,  // 15
    4,  // 16
    5,  // 17
    0,  // 18
    0,  // 19
    0,  // 1A
    0,  // 1B
    2,  // 1C
    2,  // 1D
    4,  // 1E
    5,  // 1F
    0,  // 20
    0,  // 21
    0,  // 22
    0,  // 23
    1,  // 24
    1,  // 25
    0,  // 26
    1,  // 27
    0,  // 28
    0,  // 29
    0,  // 2A
    0,  // 2B
    1,  // 2C
    1,  // 2D
    0,  // 2E
    1,  // 2F
    0,  // 30
    0,  // 31
    0,  // 32
    0,  // 33
    1,  // 34
    1,  // 35
    0,  // 36
    1,  // 37
    0,  // 38
    0,  // 39
    0,  // 3A
    0,  // 3B
    1,  // 3C
    1,  // 3D
    0,  // 3E
    1,  // 3F
    1,  // 40
    1,  // 41
    1,  // 42
    1,  // 43
    1,  // 44
    1,  // 45
    1,  // 46
    1,  // 47
    1,  // 48
    1,  // 49
    1,  // 4A
    1,  // 4B
    1,  // 4C
    1,  // 4D
    1,  // 4E
    1,  // 4F
    3,  // 50
    3,  // 51
    3,  // 52
    3,  // 53
    3,  // 54
    3,  // 55
    3,  // 56
    3,  // 57
    2,  // 58
    2,  // 59
    2,  // 5A
    2,  // 5B
    3,  // 5C
    2,  // 5D
    2,  // 5E
    2,  // 5F
    5,  // 60
    5,  // 61
    5,  // 62
    5,  // 63
    0,  // 64
    0,  // 65
    0,  // 66
    0,  // 67
    3,  // 68
    3,  // 69
    0,  // 6A
    0,  // 6B
    5,  // 6C
    5,  // 6D
    5,  // 6E
    5,  // 6F
    1,  // 70
    1,  // 71
    1,  // 72
    1,  // 73
    1,  // 74
    1,  // 75
    1,  // 76
    1,  // 77
    1,  // 78
    1,  // 79
    1,  // 7A
    1,  // 7B
    1,  // 7C
    1,  // 7D
    1,  // 7E
    1,  // 7F
    0,  // 80
    0,  // 81
    0,  // 82
    0,  // 83
    0,  // 84
    0,  // 85
    0,  // 86
    0,  // 87
    0,  // 88
    0,  // 89
    0,  // 8A
    0,  // 8B
    0,  // 8C
    1,  // 8D
    4,  // 8E
    0,  // 8F
    1,  // 90
    3,  // 91
    3,  // 92
    3,  // 93
    3,  // 94
    3,  // 95
    3,  // 96
    3,  // 97
    1,  // 98
    1,  // 99
    5,  // 9A
    0,  // 9B
    5,  // 9C
    5,  // 9D
    1,  // 9E
    1,  // 9F
    1,  // A0
    1,  // A1
    2,  // A2
    2,  // A3
    5,  // A4
    5,  // A5
    5,  // A6
    5,  // A7
    1,  // A8
    1,  // A9
    3,  // AA
    3,  // AB
    2,  // AC
    2,  // AD
    3,  // AE
    3,  // AF
    1,  // B0
    1,  // B1
    1,  // B2
    1,  // B3
    1,  // B4
    1,  // B5
    1,  // B6
    1,  // B7
    1,  // B8
    1,  // B9
    1,  // BA
    1,  // BB
    1,  // BC
    1,  // BD
    1,  // BE
    1,  // BF
    0,  // C0
    0,  // C1
    5,  // C2
    4,  // C3
    0,  // C4
    0,  // C5
    0,  // C6
    0,  // C7
    5,  // C8
    3,  // C9
    5,  // CA
    5,  // CB
    5,  // CC
    3,  // CD
    5,  // CE
    5,  // CF
    0,  // D0
    0,  // D1
    0,  // D2
    0,  // D3
    4,  // D4
    3,  // D5
    0,  // D6
    2,  // D7
    0,  // D8
    0,  // D9
    0,  // DA
    0,  // DB
    0,  // DC
    0,  // DD
    0,  // DE
    0,  // DF
    4,  // E0
    4,  // E1
    4,  // E2
    2,  // E3
    5,  // E4
    5,  // E5
    5,  // E6
    5,  // E7
    4,  // E8
    1,  // E9
    5,  // EA
    1,  // EB
    5,  // EC
    5,  // ED
    5,  // EE
    5,  // EF
    0,  // F0
    0,  // F1
    5,  // F2
    5,  // F3
    5,  // F4
    1,  // F5
    0,  // F6
    0,  // F7
    1,  // F8
    1,  // F9
    5,  // FA
    5,  // FB
    4,  // FC
    4,  // FD
    0,  // FE
    0,  // FF
};

// Micro-operations of the x87 memory forms, by opcode and reg field.
const uint8_t sched_x87_mem_uops[8][8] = {
    {2, 2, 2, 2, 2, 2, 2, 2},  // D8
    {1, 5, 2, 2, 5, 3, 5, 5},  // D9
    {5, 5, 5, 5, 5, 5, 5, 5},  // DA
    {4, 5, 4, 4, 5, 4, 5, 5},  // DB
    {2, 2, 2, 2, 2, 2, 2, 2},  // DC
    {1, 5, 2, 2, 5, 5, 5, 5},  // DD
    {5, 5, 5, 5, 5, 5, 5, 5},  // DE
    {4, 5, 4, 4, 5, 4, 5, 4},  // DF
};

// Micro-operations of the x87 register forms, by opcode; the forms that
// differ from their opcode are settled by the decoder.
const uint8_t sched_x87_reg_uops[8] = {
    1,  // D8
    1,  // D9
    2,  // DA
    5,  // DB
    1,  // DC
    1,  // DD
    1,  // DE
    5,  // DF
};

// Memory forms of 0xD8-0xDF, by opcode and reg field: x87 kind, change
// of the stack depth, bytes accessed (0: the operand size of the word).
const SchedX87Form sched_x87_mem_forms[8][8] = {
    {
        {x87_arith, 0, 0},  // D8 /0
        {x87_arith, 0, 0},  // D8 /1
        {x87_arith, 0, 0},  // D8 /2
        {x87_none, -1, 0},  // D8 /3
        {x87_arith, 0, 0},  // D8 /4
        {x87_arith, 0, 0},  // D8 /5
        {x87_arith, 0, 0},  // D8 /6
        {x87_arith, 0, 0},  // D8 /7
    },
    {
        {x87_load, 1, 0},  // D9 /0
        {x87_none, 0, 0},  // D9 /1
        {x87_none, 0, 0},  // D9 /2
        {x87_store, -1, 0},  // D9 /3
        {x87_none, 0, 28},  // D9 /4
        {x87_none, 0, 2},  // D9 /5
        {x87_none, 0, 28},  // D9 /6
        {x87_none, 0, 2},  // D9 /7
    },
    {
        {x87_none, 0, 0},  // DA /0
        {x87_none, 0, 0},  // DA /1
        {x87_none, 0, 0},  // DA /2
        {x87_none, -1, 0},  // DA /3
        {x87_none, 0, 0},  // DA /4
        {x87_none, 0, 0},  // DA /5
        {x87_none, 0, 0},  // DA /6
        {x87_none, 0, 0},  // DA /7
    },
    {
        {x87_load, 1, 0},  // DB /0
        {x87_none, -1, 0},  // DB /1
        {x87_none, 0, 0},  // DB /2
        {x87_none, -1, 0},  // DB /3
        {x87_none, 0, 0},  // DB /4
        {x87_load, 1, 10},  // DB /5
        {x87_none, 0, 0},  // DB /6
        {x87_store, -1, 10},  // DB /7
    },
    {
        {x87_arith, 0, 8},  // DC /0
        {x87_arith, 0, 8},  // DC /1
        {x87_arith, 0, 8},  // DC /2
        {x87_none, -1, 8},  // DC /3
        {x87_arith, 0, 8},  // DC /4
        {x87_arith, 0, 8},  // DC /5
        {x87_arith, 0, 8},  // DC /6
        {x87_arith, 0, 8},  // DC /7
    },
    {
        {x87_load, 1, 8},  // DD /0
        {x87_none, -1, 8},  // DD /1
        {x87_none, 0, 8},  // DD /2
        {x87_store, -1, 8},  // DD /3
        {x87_none, 0, 108},  // DD /4
        {x87_none, 0, 8},  // DD /5
        {x87_none, 0, 108},  // DD /6
        {x87_none, 0, 2},  // DD /7
    },
    {
        {x87_none, 0, 2},  // DE /0
        {x87_none, 0, 2},  // DE /1
        {x87_none, 0, 2},  // DE /2
        {x87_none, -1, 2},  // DE /3
        {x87_none, 0, 2},  // DE /4
        {x87_none, 0, 2},  // DE /5
        {x87_none, 0, 2},  // DE /6
        {x87_none, 0, 2},  // DE /7
    },
    {
        {x87_none, 1, 2},  // DF /0
        {x87_none, -1, 2},  // DF /1
        {x87_none, 0, 2},  // DF /2
        {x87_none, -1, 2},  // DF /3
        {x87_none, 1, 10},  // DF /4
        {x87_none, 1, 8},  // DF /5
        {x87_none, -1, 10},  // DF /6
        {x87_none, -1, 8},  // DF /7
    },
};
