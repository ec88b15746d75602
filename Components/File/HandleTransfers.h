#pragma once
// Reads and writes on the descriptors of file handles, at the current position or at an offset
// (pread, pwrite), and the position that a transfer at an offset owes: where a seek to the
// offset and the transfer would have left the position, taken up by the next operation that
// works at the current position. Transfers run outside the handle lock, so that a FIFO or a
// slow device stalls only the request that reached it; a handle closed during one keeps its
// descriptor, and so its number from reuse, until the last transfer on it ends.

#include <cstdint>
#include <vector>

class Mutex;

// Where a transfer works: at an offset (not below 0), or at the current position.
constexpr int64_t CurrentPosition = -1;

// The lock that the handle tables (share, lock and transfer tables) change under. It is held
// only for look-ups and updates of the tables and for calls that cannot block.
Mutex& HandleLock();

// Call with the handle lock held. IsHandle: the descriptor is a handle's (opened here).
// CheckHandle: the same, else false with code 6.
bool IsHandle(int fd);
bool CheckHandle(int fd);

// The descriptor's current position; 0 when it cannot be read.
int64_t PositionOf(int fd);

// Call with the handle lock held, before anything that works at the current position: moves
// the position to where transfers at an offset left it owed. A position that cannot be
// reached (beyond the file system's largest file, as a seek there would have failed) is
// dropped, and the position stays.
void SettlePosition(int fd);

// Call with the handle lock held, once the handle is out of the share and lock tables: true
// when a transfer still runs on the descriptor, which the last one then closes; false when
// none does, and the caller closes it.
bool CloseAfterTransfers(int fd);

// A transfer of count bytes at offset, or at the current position (CurrentPosition): the
// count moved, or -1 with the error set (6 for no handle, 33 when a lock of another handle
// covers the bytes, EINVAL for a negative count or offset, a count without data or an offset
// beyond the largest file). A read sizes buffer to what it read (empty on failure) and never
// beyond what the descriptor can deliver: the rest of a regular file, or at least
// MinimumReadBuffer bytes of anything; a buffer reused for reads of one size pays for no zero
// fill.
int ReadTransfer(int fd, std::vector<unsigned char>& buffer, int count, int64_t offset);
int WriteTransfer(int fd, unsigned char const* data, int count, int64_t offset);
