#pragma once
// Wire bytes written out by hand in tests: ints in the wire's varint form, joined.

#include <initializer_list>
#include <vector>

// Bytes of a varint-encoded int as the wire has it.
std::vector<unsigned char> wireInt(int value);
// The ints one after the other, each as wireInt writes it.
std::vector<unsigned char> wireInts(std::initializer_list<int> values);
// Concatenation.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, std::vector<unsigned char> const& b);
