#pragma once
// Splitting one entry of the host list into host and port, in place.

// Forms: "host", "host<sep>port", "[v6 address]", "[v6 address]<sep>port" (or the port right
// after the bracket), and a bare IPv6 address with two or more colons (no port possible).
// Ends the host in place (the separator or closing bracket becomes a terminator), moves entry past
// an opening bracket (which is overwritten with a blank), and returns the port. The default
// stands for a null or empty entry, a zero separator, no port, and a port that is empty, not a
// number, 0 or less, or above 65535.
int reconcileHostSpcfrAndPortID(char*& entry, int defaultPort, char separator);
int reconcileHostSpcfrAndPortID(wchar_t*& entry, int defaultPort, wchar_t separator);
