#pragma once
// History of recently decoded points (or sizes) that the compact point code refers back to.
// Both ends keep one per display session and kind, so they agree on what "recent" means.

// One decoded value: a point, or a size as width and height.
struct _qvg_Point {
    int x = 0;
    int y = 0;
};

// 64 entries and a cursor at the newest one. Recent i is the entry i places above the cursor;
// recent 0 to 15 are always valid, so any 4-bit reference stays inside the array.
struct _CoordContext {
    static constexpr int Size = 64;
    static constexpr int Valid = 16;

    _CoordContext() { reset(); }

    // Cursor at entry 48, entries 48 to 63 zero.
    void reset()
    {
        cursor = Size - Valid;
        for (int i = cursor; i < Size; ++i)
            entries[i] = _qvg_Point{};
    }

    // The value becomes recent 0; the former recent 0 to 14 become recent 1 to 15. When the
    // cursor has reached entry 0, the 15 newest entries move up to 49..63 first.
    void push(_qvg_Point value)
    {
        if (cursor > 0) {
            --cursor;
        } else {
            for (int i = Valid - 2; i >= 0; --i)
                entries[Size - Valid + 1 + i] = entries[i];
            cursor = Size - Valid;
        }
        entries[cursor] = value;
    }

    // index must be below 16 (the decoder's references are 3 or 4 bits wide).
    _qvg_Point recent(unsigned int index) const { return entries[cursor + (index & (Valid - 1))]; }

    _qvg_Point entries[Size];
    int cursor;
};
