#pragma once
// List: a singly linked chain of values. The list frees its cells, never the values.

template <typename T>
class List {
public:
    List() : m_head(nullptr) {}
    virtual ~List() { deleteAllValues(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Frees every cell (not the values).
    virtual void deleteAllValues()
    {
        while (m_head != nullptr) {
            Cell* next = m_head->next;
            delete m_head;
            m_head = next;
        }
    }

    // Linear search by value.
    virtual bool includes(T value) const
    {
        for (const Cell* cell = m_head; cell != nullptr; cell = cell->next) {
            if (cell->value == value)
                return true;
        }
        return false;
    }

    // Removes the front cell and returns its value; a value-initialised T when empty.
    virtual T removeFirst()
    {
        if (m_head == nullptr)
            return T{};
        Cell* cell = m_head;
        T value = cell->value;
        m_head = cell->next;
        delete cell;
        return value;
    }

    void addFirst(T value) { m_head = new Cell{value, m_head}; }
    // The front value; a value-initialised T when empty.
    T first() const { return m_head != nullptr ? m_head->value : T{}; }
    bool isEmpty() const { return m_head == nullptr; }

private:
    struct Cell {
        T value;
        Cell* next;
    };
    Cell* m_head;
};
