#pragma once
// A display component under the client tree of two joined component trees, in a headless session
// of 64 x 48: the host writes requests on its side's channel, and the tests run them through the
// component as the channel processor would, read the lines it prints and what it sent back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dc/DisplayClient.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/RequestWire.h"
#include "tests/support/TwoTrees.h"

constexpr int ReplyId = 0x1002;

// Reads what the component sent: request headers addressed from the client root, and fields.
class HostReader {
public:
    HostReader(CS_RCPtr<CS_Component*> const& owner, std::vector<unsigned char> const& bytes, unsigned int componentId);
    ~HostReader();
    HostReader(const HostReader&) = delete;
    HostReader& operator=(const HostReader&) = delete;
    // The id of the next request; its path must name the component.
    int header();
    int i();
    unsigned char b();
    bool atEnd();
    // The bytes not yet read.
    int remaining();

private:
    CS_RCPtr<MemoryChannel*> m_channel;
    unsigned int m_componentId;
};

// Parameter: the most bytes one read of the client's channel delivers.
class DisplayClientFixture : public ::testing::TestWithParam<int> {
protected:
    static constexpr unsigned int Session = 7;
    static constexpr unsigned int ClientId = 5;

    DisplayClientFixture();
    ~DisplayClientFixture() override;

    Wire host() { return Wire{*trees.a.channel}; }
    // A further display component under the client root.
    CS_RCPtr<DisplayClient*> addClient(unsigned int id);
    // Sends what the host wrote and runs requests through the component until every byte is read;
    // returns what it printed.
    std::string serve() { return serve(*client); }
    std::string serve(DisplayClient& component);
    // What the component has sent since the last call.
    HostReader sent();
    // Writes a batch in which the host creates window 100 (it takes focus), shows it and
    // activates it; further requests follow, between which the batch pumps the window system's
    // events.
    void writeShownAndActivatedWindowBatch();

    FakeRootWindowAccess shell;
    TwoTrees trees;
    CS_RCPtr<DisplayClient*> client;
    std::vector<CS_RCPtr<DisplayClient*>> others;
};
