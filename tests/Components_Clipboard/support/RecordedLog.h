#pragma once
// The clipboard's log recorded for one test: the component server that the default monitor
// needs comes up first and goes down last, with a recorder as the default monitor in between.

#include "tests/support/SituationRecorder.h"

class RecordedLog {
public:
    RecordedLog();
    RecordedLog(RecordedLog const&) = delete;
    RecordedLog& operator=(RecordedLog const&) = delete;

    SituationRecorder* operator->() const { return &m_recorder.recorder(); }

private:
    struct ServerUp {
        ServerUp();
        ~ServerUp();
    };

    ServerUp m_server;
    SituationRecorder::Installed m_recorder;
};
