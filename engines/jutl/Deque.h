#pragma once
// Deque: an untyped doubly linked queue of pointers. It never frees the values.

// One cell: next points toward the back, previous toward the front.
struct DequeNode {
    void* value;
    DequeNode* next;
    DequeNode* previous;
};

// Tells whether a stored value matches a key, for the searches of a Deque.
class DequeNodeComparor {
public:
    virtual ~DequeNodeComparor() = default;
    virtual bool matches(void* key, void* value) = 0;
};

class Deque {
public:
    Deque();
    // Removes every node from the back.
    ~Deque();
    Deque(const Deque&) = delete;
    Deque& operator=(const Deque&) = delete;

    // Each returns the new node, which stays valid until it is removed.
    DequeNode* addFront(void* value);
    DequeNode* addBack(void* value);
    // The value at either end, or null when empty.
    void* front() const;
    void* back() const;
    // Removes the value at either end and returns it, or null when empty.
    void* removeFront();
    void* removeBack();
    bool empty() const;

    DequeNode* frontNode() const { return m_front; }
    DequeNode* backNode() const { return m_back; }

    // The first value from the front that the comparor matches with key, or null.
    void* findFirst(void* key, DequeNodeComparor* comparor) const;
    // Removes that value's node and returns the value, or null.
    void* removeFirst(void* key, DequeNodeComparor* comparor);
    // Unlinks a node of this deque and returns its value; null for a null node.
    void* removeNode(DequeNode* node);
    // Moves a node of this deque to the front.
    void promoteNode(DequeNode* node);

private:
    DequeNode* findNode(void* key, DequeNodeComparor* comparor) const;
    void unlink(DequeNode* node);
    void linkFront(DequeNode* node);

    DequeNode* m_front;
    DequeNode* m_back;
};
