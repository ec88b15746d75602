#pragma once
// Windows-API look-alikes over POSIX, so that framework code keeps the names and conventions it
// was written against.

#include <pthread.h>

// Milliseconds of the monotonic clock. 64 bits: it does not wrap; users that keep a 32-bit tick
// truncate it and compare in unsigned 32-bit arithmetic.
unsigned long long GetTickCount();

// The calling thread's POSIX handle.
pthread_t GetCurrentThreadId();

// The calling thread's system error number (errno).
int GetLastError();
void SetLastError(int error);

// Narrow/wide conversion through the process locale. Code page and flags are not used.
// The source is read up to its terminator, and at most sourceLength units when that is not -1.
// Without a target (or with a target size of 0 or less) the functions only count. The result is
// the number of characters (bytes for the narrow side) plus 1 for the terminator, which is
// always written; 0 on failure: an unconvertible sequence, a null source, or a target that
// cannot hold the whole text with its terminator (nothing is written beyond targetSize).
int MultiByteToWideChar(unsigned int codePage, unsigned int flags, const char* source, int sourceLength,
                        wchar_t* target, int targetSize);
int WideCharToMultiByte(unsigned int codePage, unsigned int flags, const wchar_t* source, int sourceLength,
                        char* target, int targetSize, const char* defaultChar = nullptr,
                        bool* usedDefaultChar = nullptr);

// Makes the directory with mode 0755; false for null or when mkdir fails.
bool CreateDirectoryA(const char* path);

// The symbol from a module opened with dlopen; null when missing or for null arguments.
void* GetProcAddress(void* module, const char* name);
