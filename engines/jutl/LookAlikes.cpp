/*
 * Maps a few Windows-style calls onto POSIX ones, with errno serving as the last error. Both text
 * conversions share convertText, which measures the source, picks the convertRun overload for the
 * direction and turns its sentinel results into an error number and 0. The character encoding is
 * that of the current C locale, so the same bytes may convert differently after a locale change.
 */
#include "jutl/LookAlikes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Both sentinels sit at the very top of size_t, so convertText tests for them before it treats the
// result as a count.
constexpr size_t kInvalid = static_cast<size_t>(-1);
constexpr size_t kTooSmall = static_cast<size_t>(-2);

size_t boundedLength(const char* text, int limit)
{
    // With a limit of 0 or more the source needs no terminator within that limit; a negative limit
    // requires one.
    return limit < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(limit));
}

size_t boundedLength(const wchar_t* text, int limit)
{
    return limit < 0 ? std::wcslen(text) : wcsnlen(text, static_cast<size_t>(limit));
}

// Converts length bytes into target (when not null, at most capacity wide characters); returns the
// number of wide characters, kInvalid for an invalid or incomplete sequence, kTooSmall.
size_t convertRun(const char* source, size_t length, wchar_t* target, size_t capacity)
{
    std::mbstate_t state{};
    size_t count = 0;
    for (size_t pos = 0; pos < length; ++count) {
        wchar_t wc = 0;
        const size_t used = std::mbrtowc(&wc, source + pos, length - pos, &state);
        // mbrtowc returns -1 for an invalid sequence and -2 for one cut off by the end of the run.
        // A 0 would leave pos where it is and the loop would never end.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0)
            return kInvalid;
        if (target != nullptr) {
            if (count >= capacity)
                return kTooSmall;
            target[count] = wc;
        }
        pos += used;
    }
    return count;
}

// Converts length wide characters into target (when not null, at most capacity bytes); returns the
// number of bytes, kInvalid for an unconvertible character, kTooSmall.
size_t convertRun(const wchar_t* source, size_t length, char* target, size_t capacity)
{
    std::mbstate_t state{};
    size_t count = 0;
    char piece[MB_LEN_MAX];
    for (size_t i = 0; i < length; ++i) {
        const size_t used = std::wcrtomb(piece, source[i], &state);
        if (used == static_cast<size_t>(-1))
            return kInvalid;
        if (target != nullptr) {
            // count never exceeds capacity while a target is given, so the subtraction cannot
            // wrap. A character is copied whole or not at all.
            if (used > capacity - count)
                return kTooSmall;
            std::memcpy(target + count, piece, used);
        }
        count += used;
    }
    return count;
}

// The shared body of both conversions, with the Windows-style result.
template <typename From, typename To>
int convertText(const From* source, int sourceLength, To* target, int targetSize)
{
    if (source == nullptr) {
        SetLastError(EINVAL);
        return 0;
    }
    const size_t length = boundedLength(source, sourceLength);
    const bool counting = target == nullptr || targetSize <= 0;
    // One place is kept for the terminator.
    const size_t capacity = counting ? 0 : static_cast<size_t>(targetSize) - 1;
    const size_t count = convertRun(source, length, counting ? nullptr : target, capacity);
    if (count == kInvalid || count == kTooSmall) {
        SetLastError(count == kInvalid ? EILSEQ : ERANGE);
        return 0;
    }
    // The result is count + 1, which must still fit in an int.
    if (count >= static_cast<size_t>(INT_MAX)) {
        SetLastError(EOVERFLOW);
        return 0;
    }
    if (!counting)
        target[count] = To{};
    return static_cast<int>(count + 1);
}

} // namespace

unsigned long long GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12345; the part below a millisecond is dropped.
    return static_cast<unsigned long long>(now.tv_sec) * 1000ULL
           + static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
}

pthread_t GetCurrentThreadId()
{
    return pthread_self();
}

int GetLastError()
{
    return errno;
}

void SetLastError(int error)
{
    errno = error;
}

int MultiByteToWideChar(unsigned int, unsigned int, const char* source, int sourceLength, wchar_t* target,
                        int targetSize)
{
    return convertText(source, sourceLength, target, targetSize);
}

int WideCharToMultiByte(unsigned int, unsigned int, const wchar_t* source, int sourceLength, char* target,
                        int targetSize, const char*, bool*)
{
    return convertText(source, sourceLength, target, targetSize);
}

bool CreateDirectoryA(const char* path)
{
    // mkdir makes one level only and fails if the path already exists; errno then tells the cause.
    return path != nullptr && mkdir(path, 0755) == 0;
}

void* GetProcAddress(void* module, const char* name)
{
    // dlsym on Linux takes a null handle as a search of the default scope, so a null module is
    // turned away first.
    if (module == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module, name);
}
