#pragma once
// Display requests written as the host writes them, on the host side's channel.

#include "cs/component/CS_Channel.h"

// A request's wire form, written by the host side's channel: wire integers, booleans, raw bytes
// and points in the compact code's long form.
struct Wire {
    CS_Channel& out;
    Wire& i(int v) { out.writeInt(v); return *this; }
    Wire& p64(int v) { out.writeInt(v - 64); return *this; }
    Wire& b(unsigned char v) { out.write(v); return *this; }
    Wire& s(const wchar_t* text) { out.writeUTF(text); return *this; }
    Wire& point(int x, int y) { out.write(0x70); out.writeInt(x); out.writeInt(y); return *this; }
    Wire& rect(int l, int t, int w, int h) { point(l, t); return point(w, h); }
};

