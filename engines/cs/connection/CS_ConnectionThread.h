#pragma once
// The reading thread of a connection: runs the protocol handler's read loop until it fails or is
// stopped, and ends the connection when it fails.

#include "cs/CS_RCPtr.h"
#include "cs/RCThread.h"
#include "jutl/Signal.h"

class CS_Connection;

class CS_ConnectionThread : public corvane::RCThread {
public:
    explicit CS_ConnectionThread(CS_Connection* connection);
    ~CS_ConnectionThread() override;

    CS_RCPtr<CS_Connection*> getConnection() const;
    // Waits until the thread has let go of its connection at its end; 0, or 258 after ms.
    unsigned int waitUntilEnded(unsigned int ms) { return m_ended.wait(ms); }

protected:
    // One pass of the read loop; a failure ends the connection: the listener is told, or the
    // connection is destroyed when there is none. Never throws.
    unsigned int doWork(bool& moreWork) override;
    void onStarted() override;
    void onStopped() override;

private:
    void endConnection(CS_RCPtr<CS_Connection*> const& connection);

    CS_RCPtr<CS_Connection*> m_connection;
    Signal m_ended;  // set once onStopped has let go of the connection
};
