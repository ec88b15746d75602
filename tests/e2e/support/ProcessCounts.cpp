#include "tests/e2e/support/ProcessCounts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

size_t entriesOf(char const* directory)
{
    std::error_code ignored;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory, ignored),
                                             std::filesystem::directory_iterator()));
}

} // namespace

ProcessCounts ProcessCounts::now()
{
    ProcessCounts counts;
    counts.threads = entriesOf("/proc/self/task");
    // The directory's own descriptor, open while it is listed, is not counted.
    counts.descriptors = entriesOf("/proc/self/fd") - 1;
    return counts;
}

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void resetPeakResident()
{
    // 5 resets the peak resident size to the present one.
    std::ofstream("/proc/self/clear_refs") << "5";
}
