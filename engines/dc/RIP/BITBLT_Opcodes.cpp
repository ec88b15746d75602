#include "dc/RIP/BITBLT_Opcodes.h"

#include <array>

#include "dc/RIP/DCPixelOps.h"

// Every programme is made by one rule from the index f, whose bit P * 4 + S * 2 + D is the
// result: with f0 the half for P = 0 and h the bits where the P = 1 half differs from it,
// f = f0(S, D) XOR (P AND h(S, D)). When h is 0 the programme is the single step
// D = f0(S, D); otherwise T = S, T = h(D, T), T = P AND T, D = f0(S, D), D = T XOR D. Every
// programme writes the destination copy, so that copy is always the result.
namespace {

using Table = std::array<std::array<unsigned char, 6>, 256>;

constexpr unsigned char step(int op, DCOperand written, DCOperand read)
{
    return static_cast<unsigned char>(op | written << 4 | read << 6);
}

// The operation whose result over (source bit s, destination bit d) is bit s * 2 + d of table.
constexpr int opOf(unsigned int table)
{
    for (int op = 0; op < 16; ++op)
        if ((DCApplyOp(op, 0b1100, 0b1010, 0) & 0xF) == (table & 0xF))
            return op;
    return -1;
}

// Bit S * 2 + D of a two-input table read with the inputs exchanged.
constexpr unsigned int swapInputs(unsigned int table)
{
    return (table & 0b1001) | (table & 0b0010) << 1 | (table & 0b0100) >> 1;
}

constexpr Table generate()
{
    Table table{};
    for (unsigned int f = 0; f < 256; ++f) {
        const unsigned int f0 = f & 0xF;
        const unsigned int h = f0 ^ (f >> 4);
        auto& programme = table[f];
        if (h == 0) {
            programme[0] = step(opOf(f0), DCOperandDestination, DCOperandSource);
            continue;
        }
        programme[0] = step(DCOpCopy, DCOperandTemporary, DCOperandSource);
        programme[1] = step(opOf(swapInputs(h)), DCOperandTemporary, DCOperandDestination);
        programme[2] = step(DCOpMask, DCOperandTemporary, DCOperandPattern);
        programme[3] = step(opOf(f0), DCOperandDestination, DCOperandSource);
        programme[4] = step(DCOpXOR, DCOperandDestination, DCOperandTemporary);
    }
    return table;
}

} // namespace

const std::array<std::array<unsigned char, 6>, 256> BITBLT_Opcodes = generate();
