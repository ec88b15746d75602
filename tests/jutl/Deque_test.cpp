/*
 * Exercises a doubly linked deque that stores bare pointers: the ints stay in the test's array,
 * and removals return the very pointer that was added. Contents are compared through frontToBack,
 * so the links are checked after each group of changes too.
 */
#include "jutl/Deque.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Matches stored ints by value.
class IntComparor : public DequeNodeComparor {
public:
    bool matches(void* key, void* value) override { return *static_cast<int*>(key) == *static_cast<int*>(value); }
};

// Each node must point back to the one just passed, and the back node must be the last one
// reached. For an empty deque both are null.
std::vector<int> frontToBack(const Deque& deque)
{
    std::vector<int> out;
    const DequeNode* previous = nullptr;
    for (const DequeNode* node = deque.frontNode(); node != nullptr; node = node->next) {
        EXPECT_EQ(node->previous, previous);
        out.push_back(*static_cast<int*>(node->value));
        previous = node;
    }
    EXPECT_EQ(deque.backNode(), previous);
    return out;
}

TEST(Deque, BothEndsAndSearches)
{
    int v[] = {0, 1, 2, 3, 4};
    Deque deque;
    EXPECT_TRUE(deque.empty());
    EXPECT_EQ(deque.front(), nullptr);
    EXPECT_EQ(deque.removeBack(), nullptr);
    deque.addBack(&v[2]);
    deque.addFront(&v[1]);
    // The node is kept for promoteNode below, and must stay valid while others are added and
    // removed.
    DequeNode* three = deque.addBack(&v[3]);
    deque.addFront(&v[0]);
    EXPECT_EQ(frontToBack(deque), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(deque.back(), &v[3]);

    IntComparor comparor;
    int key = 2;
    EXPECT_EQ(deque.findFirst(&key, &comparor), &v[2]);
    // The result is the stored pointer &v[2], not the equal key that was searched for.
    EXPECT_EQ(deque.removeFirst(&key, &comparor), &v[2]);
    EXPECT_EQ(deque.findFirst(&key, &comparor), nullptr);
    EXPECT_EQ(frontToBack(deque), (std::vector<int>{0, 1, 3}));

    // Moves the node to the front and keeps the order of the others: 0, 1, 3 becomes 3, 0, 1.
    deque.promoteNode(three);
    EXPECT_EQ(frontToBack(deque), (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(deque.removeNode(deque.backNode()), &v[1]);
    EXPECT_EQ(deque.removeNode(nullptr), nullptr);
    EXPECT_EQ(frontToBack(deque), (std::vector<int>{3, 0}));
    EXPECT_EQ(deque.removeFront(), &v[3]);
    EXPECT_EQ(deque.removeFront(), &v[0]);
    EXPECT_TRUE(deque.empty());
    EXPECT_EQ(deque.backNode(), nullptr);
    deque.addBack(&v[4]);  // freed by the destructor
}

} // namespace
