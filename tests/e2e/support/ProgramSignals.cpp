// The end-to-end tests run as the program does: SIGPIPE ignored from the start, so that a write
// to a peer that has gone fails instead of ending the process (TLS writes go to the socket
// without MSG_NOSIGNAL).

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramSignals : public ::testing::Environment {
public:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

[[maybe_unused]] ::testing::Environment* const g_signals = ::testing::AddGlobalTestEnvironment(new ProgramSignals);

} // namespace
