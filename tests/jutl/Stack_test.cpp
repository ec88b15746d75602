/*
 * Tests the checked Vector, the two stacks and the List. One template drives StackVector and
 * StackList through the same steps, so they must agree on order and on what an empty stack
 * returns. Only StackVector has a fixed capacity, which gets its own test.
 */
#include "jutl/List.h"
#include "jutl/Stack.h"
#include "jutl/Vector.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Vector, LengthIsSetByItsUserAndIndexesAreChecked)
{
    Vector<int> vector(3);
    EXPECT_EQ(vector.length(), 3);
    vector[0] = 7;
    vector[2] = 9;
    // Growing keeps the old elements and gives the new ones the value 0; shrinking below makes
    // index 1 invalid again.
    vector.setLength(5);
    EXPECT_EQ(vector[0], 7);
    EXPECT_EQ(vector[2], 9);
    EXPECT_EQ(vector[4], 0);
    vector.setLength(1);
    EXPECT_EQ(vector[0], 7);
    EXPECT_THROW(vector[1], std::out_of_range);
    EXPECT_THROW(vector[-1], std::out_of_range);
    // A negative length is taken as 0.
    EXPECT_EQ(Vector<int>(-4).length(), 0);
}

// Both stacks behave alike up to StackVector's capacity.
template <typename S>
void exerciseStack(S& stack)
{
    EXPECT_TRUE(stack.isEmpty());
    // An empty stack answers with the element type's zero value, here a null pointer, instead of
    // failing.
    EXPECT_EQ(stack.top(), nullptr);
    EXPECT_EQ(stack.pop(), nullptr);
    int a = 1, b = 2, c = 3;
    EXPECT_TRUE(stack.push(&a));
    EXPECT_TRUE(stack.push(&b));
    EXPECT_TRUE(stack.push(&c));
    EXPECT_EQ(stack.top(), &c);
    EXPECT_EQ(stack.pop(), &c);
    EXPECT_EQ(stack.pop(), &b);
    EXPECT_FALSE(stack.isEmpty());
    // Removes the pointer without deleting what it points to; a is a local variable and must
    // survive.
    stack.deleteAllValues();
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(a, 1);
}

TEST(Stack, VectorAndListStacksAreLastInFirstOut)
{
    StackVector<int*> vectorStack(10);
    exerciseStack(vectorStack);
    StackList<int*> listStack;
    exerciseStack(listStack);
}

TEST(Stack, StackVectorRefusesPushesBeyondItsCapacity)
{
    StackVector<int> stack(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(stack.push(i));
    // The refused push leaves the stack as it was: 9 stays on top, and one pop makes room for 11.
    EXPECT_FALSE(stack.push(10));
    EXPECT_EQ(stack.top(), 9);
    EXPECT_EQ(stack.pop(), 9);
    EXPECT_TRUE(stack.push(11));
    EXPECT_EQ(stack.top(), 11);
    StackVector<int> none(0);
    EXPECT_FALSE(none.push(1));
    EXPECT_TRUE(none.isEmpty());
}

TEST(List, IncludesAndRemoveFirst)
{
    List<int> list;
    EXPECT_TRUE(list.isEmpty());
    // 0 is also a possible element, so isEmpty is what tells an empty list apart.
    EXPECT_EQ(list.removeFirst(), 0);
    list.addFirst(1);
    list.addFirst(2);
    list.addFirst(3);
    EXPECT_TRUE(list.includes(2));
    EXPECT_FALSE(list.includes(4));
    EXPECT_EQ(list.first(), 3);
    EXPECT_EQ(list.removeFirst(), 3);
    EXPECT_EQ(list.removeFirst(), 2);
    list.deleteAllValues();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.includes(1));
}

} // namespace
