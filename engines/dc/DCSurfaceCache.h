#pragma once
// One entry of the list of cached surfaces in the system-information reply, as it travels:
// three ints, two bytes and 16 raw bytes.

struct DCSurfaceCache {
    int values[3] = {};
    unsigned char flags[2] = {};
    unsigned char data[16] = {};
};
