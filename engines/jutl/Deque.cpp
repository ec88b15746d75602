/*
 * Keeps a doubly linked list whose two ends are either both null or both set. The remove calls all
 * end in removeNode, which uses unlink to close the gap, deletes the cell and hands its value
 * back. promoteNode pairs unlink with linkFront instead, so the same cell moves and pointers to it
 * stay valid.
 */
#include "jutl/Deque.h"

Deque::Deque() : m_front(nullptr), m_back(nullptr) {}

Deque::~Deque()
{
    while (m_back != nullptr)
        removeBack();
}

DequeNode* Deque::addFront(void* value)
{
    auto* node = new DequeNode{value, nullptr, nullptr};
    linkFront(node);
    return node;
}

DequeNode* Deque::addBack(void* value)
{
    auto* node = new DequeNode{value, nullptr, m_back};
    if (m_back != nullptr)
        m_back->next = node;
    else
        m_front = node;
    m_back = node;
    return node;
}

void* Deque::front() const
{
    return m_front != nullptr ? m_front->value : nullptr;
}

void* Deque::back() const
{
    return m_back != nullptr ? m_back->value : nullptr;
}

void* Deque::removeFront()
{
    return removeNode(m_front);
}

void* Deque::removeBack()
{
    return removeNode(m_back);
}

bool Deque::empty() const
{
    return m_front == nullptr;
}

DequeNode* Deque::findNode(void* key, DequeNodeComparor* comparor) const
{
    // Without a comparor nothing can match; removeFirst then hands null to removeNode, which
    // returns null.
    if (comparor == nullptr)
        return nullptr;
    for (DequeNode* node = m_front; node != nullptr; node = node->next) {
        if (comparor->matches(key, node->value))
            return node;
    }
    return nullptr;
}

void* Deque::findFirst(void* key, DequeNodeComparor* comparor) const
{
    DequeNode* node = findNode(key, comparor);
    return node != nullptr ? node->value : nullptr;
}

void* Deque::removeFirst(void* key, DequeNodeComparor* comparor)
{
    return removeNode(findNode(key, comparor));
}

void* Deque::removeNode(DequeNode* node)
{
    if (node == nullptr)
        return nullptr;
    unlink(node);
    // The value must be read before the delete, which ends the cell's life.
    void* value = node->value;
    delete node;
    return value;
}

void Deque::promoteNode(DequeNode* node)
{
    if (node == nullptr || node == m_front)
        return;
    unlink(node);
    linkFront(node);
}

void Deque::unlink(DequeNode* node)
{
    // A missing neighbour means the node is an end, so the end pointer moves instead; unlinking a
    // sole node leaves both ends null.
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        m_front = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        m_back = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

void Deque::linkFront(DequeNode* node)
{
    node->previous = nullptr;
    node->next = m_front;
    if (m_front != nullptr)
        m_front->previous = node;
    else
        m_back = node;
    m_front = node;
}
