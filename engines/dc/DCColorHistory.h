#pragma once
// The eight most recent foreground (or background) colours, which requests name by index.

class DCColorHistory {
public:
    static constexpr int Size = 64;
    static constexpr int Valid = 8;

    DCColorHistory() { reset(); }

    // Cursor at entry 56, entries 56 to 63 zero.
    void reset()
    {
        m_cursor = Size - Valid;
        for (int i = m_cursor; i < Size; ++i)
            m_colors[i] = 0;
    }

    // The colour becomes entry 0; at the bottom of the buffer the seven newest move up first.
    void push(unsigned int color)
    {
        if (m_cursor > 0) {
            --m_cursor;
        } else {
            for (int i = Valid - 2; i >= 0; --i)
                m_colors[Size - Valid + 1 + i] = m_colors[i];
            m_cursor = Size - Valid;
        }
        m_colors[m_cursor] = color;
    }

    // The colour pushed index pushes ago; false (color untouched) for an index of 8 or more,
    // which no entry answers.
    bool get(unsigned int index, unsigned int* color) const
    {
        if (index >= static_cast<unsigned int>(Valid))
            return false;
        *color = m_colors[m_cursor + static_cast<int>(index)];
        return true;
    }

private:
    unsigned int m_colors[Size];
    int m_cursor;
};
