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

// Writes "/var/tmp/vl-<login>/" into buffer (login from LOGNAME, else the process's login name,
// else "unknown"; a name holding "/" or being "." or ".." is passed over) and makes sure that
// directory exists, is ours, is not a link and is private (0700). Returns the length written.
// With room only for "/var/tmp/" (size 11 to the login's length + 14) that much is written.
// 0, with an empty buffer, for a null buffer, a size of 10 or less, or a directory that cannot
// be made or belongs to another user or is a link.
unsigned int GetTempPath(unsigned int size, char* buffer);

// Writes HOME + "/." + application + "/" + fileName into buffer (size bytes), making the
// directory HOME/.application (mode 0755) on the way. 1 on success; 0 with nothing written when
// an argument is null, HOME is unset or empty, or the path does not fit.
int GetProfilePath(const char* fileName, char* buffer, const char* application, unsigned int size);
