// Every test runs with the locale the program sets at start-up, so that non-ASCII names convert.
#include <gtest/gtest.h>

#include "jutl/ProcessLocale.h"

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { UTL_InitProcessLocale(); }
};

[[maybe_unused]] ::testing::Environment* const g_localeEnvironment =
    ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

}  // namespace
