/*
 * Checks which LC_CTYPE locale UTL_InitProcessLocale picks from LC_ALL: C, POSIX and an unknown
 * name give C.UTF-8, and a UTF-8 choice stays as named.
 */
#include "jutl/ProcessLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets LC_ALL for the test and puts back the environment and the start-up locale afterwards.
class ProcessLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("LC_ALL"))
            m_saved = value;
    }
    void TearDown() override
    {
        // An empty optional means the variable was unset, which is not the same as set to an empty
        // string.
        if (m_saved)
            setenv("LC_ALL", m_saved->c_str(), 1);
        else
            unsetenv("LC_ALL");
        // Reads the environment, so it must follow the restore above.
        UTL_InitProcessLocale();
    }
    static std::string ctype() { return std::setlocale(LC_CTYPE, nullptr); }

private:
    std::optional<std::string> m_saved;
};

TEST_F(ProcessLocaleTest, CAndPosixBecomeUtf8)
{
    for (const char* value : {"C", "POSIX", "xx_NOT.A-LOCALE"}) {
        setenv("LC_ALL", value, 1);
        UTL_InitProcessLocale();
        EXPECT_EQ(ctype(), "C.UTF-8") << value;
    }
}

TEST_F(ProcessLocaleTest, ChosenUtf8LocaleIsKept)
{
    setenv("LC_ALL", "C.utf8", 1);
    UTL_InitProcessLocale();
    EXPECT_EQ(ctype(), "C.utf8");
}

} // namespace
