/*
 * Covers the start and finish passes over a list of component modules. Recording callbacks first
 * show the order of calls; then the built-in list runs, and its classes must be found by name in
 * the component server between ComponentStart and ComponentFinish.
 */
#include "clwdll/ComponentStart.h"
#include "cs/component/CS_ComponentServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept at namespace scope because the recording lambdas capture nothing and still need a common
// log.
std::vector<std::string> g_calls;

} // namespace

TEST(ComponentStart, FiveSlotsInOrderWithEmptySlotsSkipped)
{
    std::vector<std::string> names;
    for (const ComponentModule& module : componentModules())
        names.push_back(module.name);
    EXPECT_EQ(names, (std::vector<std::string>{"display", "clipboard", "audio", "file", "print"}));

    const ComponentModule recording[] = {
        {"a", [] { g_calls.push_back("start a"); }, [] { g_calls.push_back("finish a"); }},
        {"empty", nullptr, nullptr},
        {"b", [] { g_calls.push_back("start b"); }, [] { g_calls.push_back("finish b"); }},
    };
    ComponentStart(recording);
    ComponentFinish(recording);
    // Finishing runs in the same order as starting, not in reverse, and the entry with null
    // callbacks leaves no trace.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"start a", "start b", "finish a", "finish b"}));
}

TEST(ComponentStart, EveryModulesClassesComeAndGo)
{
    ComponentStart();
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    ASSERT_NE(server, nullptr);
    CS_Class* cls = nullptr;
    EXPECT_TRUE(server->getClassByName(L"Corvane::QVP::DisplayClient", &cls));
    EXPECT_TRUE(server->getClassByName(L"Corvane::QVP::ClipboardClient", &cls));
    EXPECT_TRUE(server->getClassByName(L"Corvane::QVP::PrintClient", &cls));
    EXPECT_TRUE(server->getClassByName(L"Corvane::QVP::FileIOClient", &cls));
    EXPECT_TRUE(server->getClassByName(L"Corvane::QVP::Audio2Client", &cls));
    ComponentFinish();
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}
