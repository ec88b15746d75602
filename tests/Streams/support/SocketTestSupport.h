#pragma once
// Small helpers of the socket tests: whole reads and writes over the socket streams, and a
// check that a call raises an exception of an exact class with an exact text.

#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "Streams/Throwable.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

// Reads exactly n bytes (each block read may deliver fewer).
std::string readExactly(InputStream* in, size_t n);
void writeText(OutputStream* out, std::string const& text);

// Success when f raises an exception whose class is exactly E and whose message is message.
template <class E, class F>
::testing::AssertionResult raisesExactly(F&& f, std::string const& message)
{
    try {
        f();
    } catch (Throwable const& e) {
        std::string const text = e.getMessage() != nullptr ? e.getMessage() : "";
        if (typeid(e) != typeid(E))
            return ::testing::AssertionFailure() << "raised " << typeid(e).name() << " \"" << text << "\"";
        if (text != message)
            return ::testing::AssertionFailure() << "raised \"" << text << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised nothing";
}
