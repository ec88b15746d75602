#pragma once
// Whether a file lies on one of the kernel's pseudo file systems (proc, sysfs, devtmpfs, devpts,
// cgroup, debugfs, tracefs, securityfs, bpf, configfs). Their entries are views into running
// processes and the kernel: /proc/self/mem writes into the client's own code. No drive lends
// them, the root drive included.

// The descriptor's file system is one of them.
bool IsOnPseudoFileSystem(int fd);
