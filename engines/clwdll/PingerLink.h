#pragma once
// What a ping needs of the pinger's place in the session: its owner and channel, the connection
// channel's byte counts, the connection's waits for local consumers, the peer's class revision,
// its requests, and ending the connection. Pinger_c works over the framework through
// ComponentPingerLink; tests give a scripted peer.

#include "cs/connection/CS_LocalConsumerWaits.h"

class PingerLink {
public:
    // Request ids of the pinger pair.
    enum Request : int { AreYouThere = 1, Start = 2, Alive = 3, Ping = 4, Answer = 5 };

    struct Counts {
        unsigned int read = 0;
        unsigned int written = 0;
    };

    virtual ~PingerLink() = default;

    // Whether the pinger sits in a component tree.
    virtual bool hasOwner() = 0;
    // Whether the pinger's own channel can be had (its requests' way to the host).
    virtual bool hasChannel() = 0;
    // The connection channel's counts of bytes read and written; CS_Exception 11068 without a
    // root owner, 11022 without its channel.
    virtual Counts counts() = 0;
    // Where the connection's reading thread stands with its waits for local channels' readers
    // (the default mark without a connection). While it waits, the peer's bytes, answers among
    // them, stay unread.
    virtual CS_LocalConsumerWaits::Mark readerWaits() = 0;
    // The revision of the peer's class; CS_Exception 3014 when the peer's version is unknown.
    virtual int peerRevision() = 0;
    // Sends the one-way request.
    virtual void send(Request request) = 0;
    // Sends request 1 and waits up to ms for its reply: the reply's bool. CS_Exception 11126 when
    // no reply came in time.
    virtual bool ask(unsigned int ms) = 0;
    // The host is gone: the connection forgets its listener and tells it the connection ended.
    virtual void endConnection() = 0;
};
