#pragma once
// Owners of the C library's open files and directory streams: a std::unique_ptr that closes the
// FILE or DIR it holds when it goes.

#include <dirent.h>

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using UniqueDirectory = std::unique_ptr<DIR, DirectoryCloser>;
