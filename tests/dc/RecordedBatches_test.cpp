/*
 * Replays recorded request batches through a real component and checks what comes out. The loader
 * pairs each .bin file with the .txt of the same stem, which lists the expected peer revision,
 * model calls and printed text. The test then gives each batch a new component and a new recording
 * target, delivers the bytes, serves them and compares. The suite parameter is the read size, so
 * one recording also shows that requests split between reads decode alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/RecordingTarget.h"

namespace {

namespace fs = std::filesystem;

// A batch the Python request encoder recorded, with what it must give.
struct RecordedBatch {
    std::string name;
    std::vector<unsigned char> bytes;
    // Stays -1 when the .txt has no revision line; the peer class is then left out of the
    // versions.
    int revision = -1;
    std::vector<std::string> calls;
    std::string printed;
};

std::vector<RecordedBatch> recordedBatches()
{
    std::vector<RecordedBatch> batches;
    for (const fs::directory_entry& entry : fs::directory_iterator(DC_RECORDED_BATCHES)) {
        if (entry.path().extension() != ".bin")
            continue;
        RecordedBatch batch;
        batch.name = entry.path().stem().string();
        std::ifstream data(entry.path(), std::ios::binary);
        batch.bytes.assign(std::istreambuf_iterator<char>(data), std::istreambuf_iterator<char>());
        std::ifstream expected(fs::path(entry.path()).replace_extension(".txt"));
        // A line with another prefix is skipped. The substr offsets are the prefix lengths, so
        // "call x" gives "x".
        for (std::string line; std::getline(expected, line);) {
            if (line.rfind("revision ", 0) == 0)
                batch.revision = std::stoi(line.substr(9));
            else if (line.rfind("call ", 0) == 0)
                batch.calls.push_back(line.substr(5));
            else if (line.rfind("printed ", 0) == 0)
                batch.printed += line.substr(8) + "\n";
        }
        batches.push_back(std::move(batch));
    }
    // Directory order is unspecified; sorting gives a batch the same client id on each run.
    std::sort(batches.begin(), batches.end(),
              [](const RecordedBatch& a, const RecordedBatch& b) { return a.name < b.name; });
    return batches;
}

using RecordedBatchesTest = DisplayClientFixture;

// Whole, and 1, 2 and 3 bytes a read.
INSTANTIATE_TEST_SUITE_P(Chunks, RecordedBatchesTest, ::testing::Values(4096, 1, 2, 3));

TEST_P(RecordedBatchesTest, EachGivesItsModelCallsThroughTheComponent)
{
    const std::vector<RecordedBatch> batches = recordedBatches();
    // Without this, an empty directory would pass.
    ASSERT_GE(batches.size(), 16u);
    unsigned int id = ClientId + 1;
    for (const RecordedBatch& batch : batches) {
        SCOPED_TRACE(batch.name);
        // Set again for each batch, so one batch's revision cannot carry over to the next.
        if (batch.revision >= 0)
            trees.b.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                     {DisplayClient::m_peerClassName, CS_Version(4, 0, batch.revision, 0)}});
        else
            trees.b.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)}});
        // A component of its own, so that every batch starts from a new session.
        CS_RCPtr<DisplayClient*> component = addClient(id++);
        RecordingTarget model;
        component->setRequestTarget(&model);
        trees.b.channel->deliver(batch.bytes);
        // Serving has to come before the two checks below, which look at what it consumed and
        // called.
        EXPECT_EQ(serve(*component), batch.printed);
        EXPECT_EQ(trees.b.channel->available(), 0) << "every byte is read";
        EXPECT_EQ(model.calls, batch.calls);
        component->release();
    }
}

}  // namespace
