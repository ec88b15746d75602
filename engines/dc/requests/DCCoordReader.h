#pragma once
// Decoder of the compact point code in which the host sends points, sizes and rectangles: a
// first byte chooses the form, and values near recent ones go as a reference plus a step.

#include "dc/requests/CoordContext.h"

class CS_Channel;

class DCCoordReader {
public:
    // Read one point against the point history. readPoint does nothing without a channel; the
    // results are the decoded 32-bit values, sign-extended. A channel that ends inside a code
    // throws its CS_Exception.
    static void readPoint(CS_Channel* channel, long* x, long* y, _CoordContext* points);
    static void readPointInternal(long* x, long* y, CS_Channel* channel, _CoordContext* points);

    // One size against the size history. The compact forms give unsigned 32-bit values; the long
    // form's two wire integers are signed.
    static void readSizeInternal(long* width, long* height, CS_Channel* channel, _CoordContext* sizes);

    // A point and then a size: readRect gives right = left + width and bottom = top + height;
    // readRectInternal leaves the size in the last two outputs. readRect does nothing without a
    // channel.
    static void readRect(CS_Channel* channel, long* left, long* top, long* right, long* bottom,
                         _CoordContext* points, _CoordContext* sizes);
    static void readRectInternal(CS_Channel* channel, long* left, long* top, long* width, long* height,
                                 _CoordContext* points, _CoordContext* sizes);

    // Decodes one complete code (any form but the long one) and updates the history: every form
    // pushes its value except the repeats (0xE0 to 0xFF). code holds the code's length in bytes.
    static void advancedDecodePoint_fromStruct(_qvg_Point* result, const unsigned char* code,
                                               _CoordContext* history);

private:
    // Reads the rest of a code into code[1..] and decodes it, or reads the long form. With
    // oneBlock, every code longer than one byte is read with one block read.
    static _qvg_Point readCode(CS_Channel* channel, _CoordContext* history, bool oneBlock, bool* longForm);
};
