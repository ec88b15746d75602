// The ordinary builds' main for a fuzz target: every file of the folders (or the files) named on
// the command line goes once through the target's entry point, in name order, so that an input
// that once crashed it stays a regression test in the gcc and sanitizer builds. A crash or a
// sanitizer report ends the run; a folder that is missing or holds no file fails it.

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);
// A target's set-up, which libFuzzer runs once before the first input; not every target has one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// LeakSanitizer's check, present in the sanitizer build only.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

// The files that path names: itself, or the regular files of the folder in name order.
std::vector<std::filesystem::path> inputsOf(char const* path)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (auto const& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
        files.emplace_back(path);
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    // As under libFuzzer: a target's set-up (a dummy sound driver, say) is in place first.
    if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) {
        std::fprintf(stderr, "%s: the target's set-up failed\n", argv[0]);
        return 1;
    }
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> const files = inputsOf(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no inputs; a fuzz target keeps at least one seed in its corpus folder\n",
                         argv[i]);
            return 1;
        }
        for (std::filesystem::path const& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad()) {
                std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
                return 1;
            }
            std::fprintf(stderr, "replaying %s\n", file.c_str());
            // As libFuzzer does, an empty input still comes with a valid pointer.
            static uint8_t const none = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    // A target runs in a process that lives on, as under libFuzzer: a framework thread that it
    // left running must not meet the static objects being destroyed, so the run ends without
    // destroying them, after the leak check where there is one.
    if (__lsan_do_leak_check != nullptr)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(0);
}
