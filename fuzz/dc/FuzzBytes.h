#pragma once

// The fuzz input taken a byte at a time; past its end every byte reads as 0, so that a target
// can draw as many values as its operation needs without checking the size at each step.

#include <cstddef>
#include <cstdint>

struct FuzzBytes {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t next()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};
