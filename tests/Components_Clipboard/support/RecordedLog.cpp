/*
 * Brings the component server up and down around a recorded log; a failed start fails the test.
 */
#include "tests/Components_Clipboard/support/RecordedLog.h"

#include <gtest/gtest.h>

#include "cs/component/CS_ComponentServer.h"

RecordedLog::ServerUp::ServerUp()
{
    EXPECT_TRUE(CS_ComponentServer::initialize(0, 0));
}

RecordedLog::ServerUp::~ServerUp()
{
    CS_ComponentServer::shutdown();
}

RecordedLog::RecordedLog() = default;
