#pragma once
// The system's cryptographically secure random source (getrandom(2)).

class SecureRandom {
public:
    // Fills len bytes from b[0]; raises Exception when the source fails.
    static void fill(unsigned char* b, int len);
};
