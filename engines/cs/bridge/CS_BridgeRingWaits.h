#pragma once
// How long the reader of a bridge channel's ring waits for data and its writer for space, in
// milliseconds; tests make them short.

struct CS_BridgeRingWaits {
    unsigned int reader = 10000;
    unsigned int writer = 60000;
};
