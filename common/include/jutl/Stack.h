#pragma once
// Stack: the framework's stack interface, with StackVector (a fixed capacity) and StackList
// (unbounded, over List). Neither frees the values it holds.

#include "jutl/List.h"
#include "jutl/Vector.h"

template <typename T>
class Stack {
public:
    // Forgets every value.
    virtual void deleteAllValues() = 0;
    virtual bool isEmpty() const = 0;
    // The top value, removed; a value-initialised T when empty.
    virtual T pop() = 0;
    // False when the value was refused (a full StackVector).
    virtual bool push(T value) = 0;
    // The top value; a value-initialised T when empty.
    virtual T top() const = 0;

protected:
    ~Stack() = default;
};

template <typename T>
class StackVector : public Stack<T> {
public:
    explicit StackVector(int capacity) : m_items(capacity), m_top(0) {}
    virtual ~StackVector() = default;

    void deleteAllValues() override { m_top = 0; }
    bool isEmpty() const override { return m_top == 0; }
    T pop() override { return m_top > 0 ? m_items[--m_top] : T{}; }
    bool push(T value) override
    {
        if (m_top >= m_items.length())
            return false;
        m_items[m_top++] = value;
        return true;
    }
    T top() const override { return m_top > 0 ? m_items[m_top - 1] : T{}; }

    int capacity() const { return m_items.length(); }

private:
    Vector<T> m_items;
    int m_top;
};

template <typename T>
class StackList : public Stack<T> {
public:
    StackList() = default;
    virtual ~StackList() = default;

    void deleteAllValues() override { m_list.deleteAllValues(); }
    bool isEmpty() const override { return m_list.isEmpty(); }
    T pop() override { return m_list.removeFirst(); }
    bool push(T value) override
    {
        m_list.addFirst(value);
        return true;
    }
    T top() const override { return m_list.first(); }

private:
    List<T> m_list;
};
