// Every test of a program that links this file runs with the locale the program sets at start-up.
#include "jutl/ProcessLocale.h"

#include <gtest/gtest.h>

namespace {

class ProcessLocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { UTL_InitProcessLocale(); }
};

[[maybe_unused]] ::testing::Environment* const g_localeEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessLocaleEnvironment);

} // namespace
