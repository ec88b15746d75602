#pragma once
// Vector: an owned array of T whose length its user sets.

#include <algorithm>
#include <memory>
#include <stdexcept>

template <typename T>
class Vector {
public:
    explicit Vector(int length = 0) : m_items(), m_length(0) { setLength(length); }
    virtual ~Vector() = default;
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    int length() const { return m_length; }

    // Resizes to length items (a negative length counts as 0); items that remain keep their
    // values, new ones are value-initialised.
    void setLength(int length)
    {
        length = std::max(length, 0);
        std::unique_ptr<T[]> items(length > 0 ? new T[static_cast<size_t>(length)]() : nullptr);
        for (int i = 0; i < std::min(length, m_length); ++i)
            items[static_cast<size_t>(i)] = std::move(m_items[static_cast<size_t>(i)]);
        m_items = std::move(items);
        m_length = length;
    }

    // Throws std::out_of_range outside [0, length).
    T& operator[](int index) { return m_items[checked(index)]; }
    const T& operator[](int index) const { return m_items[checked(index)]; }

private:
    size_t checked(int index) const
    {
        if (index < 0 || index >= m_length)
            throw std::out_of_range("Vector index out of range");
        return static_cast<size_t>(index);
    }

    std::unique_ptr<T[]> m_items;
    int m_length;
};
