/*
 * Turns a raised Throwable into comparable text and builds predictable test data.
 */
#include "tests/Streams/support/StreamTestHelpers.h"

#include "Streams/Throwable.h"

std::string messageOf(const std::function<void()>& action)
{
    // Other exception types pass through to the caller.
    try {
        action();
    } catch (const Throwable& e) {
        // Building a std::string from a null message would be undefined.
        return e.getMessage() ? e.getMessage() : "";
    }
    return "<nothing raised>";
}

std::vector<unsigned char> countingBytes(int n)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    return bytes;
}
