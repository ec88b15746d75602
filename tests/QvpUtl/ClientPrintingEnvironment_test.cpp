#include "Utils/QvpUtl/ClientPrintingEnvironment.h"

#include <gtest/gtest.h>

// The map owns its printers: a second printer of one name replaces (and frees) the first, and
// the environment frees the rest (ASan sees a leak or a double free otherwise).
TEST(ClientPrintingEnvironment, OwnsItsPrintersByName)
{
    ClientPrintingEnvironment environment;
    EXPECT_EQ(environment.printers.sizeHint(), 20u);
    EXPECT_TRUE(environment.addPrinter(new ClientPrinter{"b", "first", "", "winprint", "RAW"}));
    EXPECT_TRUE(environment.addPrinter(new ClientPrinter{"a", "other", "", "winprint", "RAW"}));
    EXPECT_TRUE(environment.addPrinter(new ClientPrinter{"b", "second", "", "winprint", "RAW"}));
    EXPECT_EQ(environment.printers.size(), 2u);
    void* printer = nullptr;
    ASSERT_TRUE(environment.printers.lookup("b", &printer));
    EXPECT_STREQ(static_cast<ClientPrinter*>(printer)->driver.c_str(), "second");
}
