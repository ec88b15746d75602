/*
 * Joins relative paths onto the source root fixed at compile time.
 */
#include "tests/support/SourceTree.h"

std::string sourceTreePath(std::string const& relative)
{
    return std::string(CORVANE_SOURCE_DIR) + "/" + relative;
}
