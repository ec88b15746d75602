#pragma once
// The mapping from system error numbers to the socket exceptions and their fixed texts.

// Raises the exception that errno calls for (BindException, ConnectException,
// NoRouteToHostException or SocketException with the fixed text of that number), or a
// SocketException with text ("Socket error occurred" when text is null) for any other errno.
[[noreturn]] void raiseSocketException(char const* text);

// Raises for a condition that is not a failed system call ("Socket closed", "family", ...):
// errno is cleared first, so that a value left over from an earlier call cannot put another
// class or text in place of text.
[[noreturn]] void raiseSocketCondition(char const* text);

// Raises by the same table for the given error number; text stands for any other number.
[[noreturn]] void raiseSocketError(int error, char const* text);

// Writes a plain text for the error number into buffer, at most size bytes, terminated.
void sockerrmsg(int error, char* buffer, int size);

// The resolver's last error (h_errno).
int __socketGetLastError();

// Kept for callers of the socket layer; does nothing.
void reportWsaLastError(int error);
