#pragma once
// The operation programmes of the 256 ternary operation indices. A programme is at most five
// operation bytes closed by a zero byte. In an operation byte, bits 0-3 are the pixel operation's
// index, bits 4-5 the operand written and bits 6-7 the operand read (DCOperand). A step applies the
// operation to every pixel, the written operand as destination, the read one as source. A
// programme reads the temporary block only after writing it; when it writes the destination copy,
// that copy is the result, otherwise the source block is.

#include <array>

enum DCOperand : unsigned char {
    DCOperandDestination = 0,
    DCOperandSource = 1,
    DCOperandTemporary = 2,
    DCOperandPattern = 3,
};

extern const std::array<std::array<unsigned char, 6>, 256> BITBLT_Opcodes;
