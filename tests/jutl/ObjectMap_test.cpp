/*
 * Exercises the map as a keyed store and then its two ways of being walked while it changes.
 * IdIterator copies the keys when it is made and holds no claim on the entries, so each key has to
 * be looked up again. Iter walks the live map in key order and keeps the map's lock for its whole
 * lifetime, which shuts out other threads but not its own.
 */
#include "jutl/ObjectMap.h"
#include "jutl/Signal.h"
#include "jutl/UTL_String.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(TObjectMap, AddReplacesLookupAndRemoveHandOut)
{
    TObjectMap<int, const char*> map(20);
    EXPECT_EQ(map.sizeHint(), 20u);
    EXPECT_TRUE(map.add(1, "one"));
    EXPECT_TRUE(map.add(1, "uno"));
    EXPECT_EQ(map.size(), 1u);
    const char* value = nullptr;
    EXPECT_TRUE(map.lookup(1, &value));
    EXPECT_STREQ(value, "uno");
    EXPECT_TRUE(map.lookup(1));

    // A failed lookup or remove must leave the caller's variable as it was.
    const char* untouched = "keep";
    EXPECT_FALSE(map.lookup(7, &untouched));
    EXPECT_FALSE(map.remove(7, &untouched));
    EXPECT_STREQ(untouched, "keep");

    EXPECT_TRUE(map.remove(1, &value));
    EXPECT_STREQ(value, "uno");
    EXPECT_FALSE(map.lookup(1));
    EXPECT_TRUE(map.add(2, "two"));
    map.clear();
    EXPECT_EQ(map.size(), 0u);
}

TEST(TObjectMap, StringKeysInOrder)
{
    TObjectMap<UTL_String, void*> map(4);
    int a = 0, b = 0;
    // Added out of order on purpose: the walk below must give alpha first.
    map.add(UTL_String("beta"), &b);
    map.add(UTL_String("alpha"), &a);
    void* found = nullptr;
    EXPECT_TRUE(map.lookup(UTL_String("alpha"), &found));
    EXPECT_EQ(found, &a);
    TObjectMap<UTL_String, void*>::Iter iter(&map);
    UTL_String key;
    ASSERT_TRUE(iter.next(&key));
    EXPECT_STREQ(key.c_str(), "alpha");
    ASSERT_TRUE(iter.next(&key));
    EXPECT_STREQ(key.c_str(), "beta");
    EXPECT_FALSE(iter.next(&key));
}

TEST(TObjectMap, IdIteratorWalksASnapshotAndSkipsRemovedEntries)
{
    TObjectMap<unsigned long, int> map(0);
    map.add(3, 30);
    map.add(1, 10);
    map.add(2, 20);
    TObjectMap<unsigned long, int>::IdIterator ids(&map);
    map.remove(2);
    map.add(4, 40);  // added after the snapshot: not walked
    std::vector<unsigned long> walked;
    std::vector<int> found;
    unsigned long key = 0;
    while (ids.next(&key)) {
        walked.push_back(key);
        int value = 0;
        // Key 2 is still in the snapshot but gone from the map, so it is walked and its lookup
        // fails.
        if (map.lookup(key, &value))
            found.push_back(value);
    }
    EXPECT_EQ(walked, (std::vector<unsigned long>{1, 2, 3}));
    EXPECT_EQ(found, (std::vector<int>{10, 30}));
    ids.reset();
    EXPECT_EQ(ids.size(), 3u);
}

TEST(TObjectMap, IterHoldsTheLockAndItsThreadMayChangeTheMap)
{
    TObjectMap<int, int> map(0);
    for (int i = 1; i <= 5; ++i)
        map.add(i, i * 10);
    std::atomic<bool> otherAdded{false};
    // Lives outside the block so that it is joined after the iterator is gone; a join inside would
    // deadlock, as add waits for the lock the iterator holds.
    std::thread other;
    {
        TObjectMap<int, int>::Iter iter(&map);
        Signal started;
        other = std::thread([&] {
            started.set();
            map.add(100, 1);  // blocks until the walk ends
            otherAdded = true;
        });
        started.wait(20000);
        std::vector<int> keys;
        int key = 0;
        int value = 0;
        while (iter.next(&key, &value)) {
            keys.push_back(key);
            // At key 2 the walk loses 2 and 3 and gains 6, so it goes on with 4, 5 and 6.
            if (key == 2) {
                map.remove(2);  // the current entry
                map.remove(3);  // a later one
                map.add(6, 60);
            }
        }
        EXPECT_EQ(keys, (std::vector<int>{1, 2, 4, 5, 6}));
        EXPECT_FALSE(otherAdded);
    }
    other.join();
    EXPECT_TRUE(otherAdded);
    EXPECT_TRUE(map.lookup(100));
}

} // namespace
