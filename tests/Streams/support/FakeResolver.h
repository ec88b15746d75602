#pragma once
// A host name that this test program's resolver answers with ::1 first and 127.0.0.1 second,
// the order in which Debian's resolver lists "localhost" when /etc/hosts names both. Every
// other name goes to the system resolver.

inline constexpr char kDualStackHost[] = "dual-stack.test.invalid";
