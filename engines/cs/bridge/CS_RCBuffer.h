#pragma once
// A process-wide, id-numbered, reference-counted byte buffer. A bridge router reads the payload
// of a relayed batch once into one and lets its linked routers send it on; a request can name
// the buffer by its id. Besides the count, the buffer knows which routers hold it, signals when
// none does, and can make every holding router give up.

#include <atomic>
#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/bridge/CS_BridgeRouter.h"
#include "jutl/ObjectMap.h"
#include "jutl/Signal.h"

class CS_IdManager;

class CS_RCBuffer {
public:
    // The registry, started and stopped with the component server. shutdown keeps the registry
    // and returns false while buffers are still registered.
    static bool initialize();
    static bool shutdown();

    // A new registered buffer of length bytes holding its first reference (no router); the caller
    // drops it with removeRef(nullptr). CS_Exception OutOfMemory when it cannot be made.
    static CS_RCBuffer* create(unsigned int length);
    // The registered buffer with that id with a reference taken for the caller, or null. The
    // reference is taken while the registry is locked and only while the count is above 0, so a
    // buffer on its way out is never handed out; the caller drops it with removeRef(nullptr).
    static CS_RCBuffer* getBuffer(unsigned int id);

    virtual ~CS_RCBuffer();
    CS_RCBuffer(CS_RCBuffer const&) = delete;
    CS_RCBuffer& operator=(CS_RCBuffer const&) = delete;

    // Adds a reference, for router when one is given. The new count, or -1 for a buffer whose
    // count had fallen to 0 (it is never revived) and after a recorded failure.
    int addRef(CS_RCPtr<CS_BridgeRouter*>* router);
    // Drops a reference, router's when one is given; frees the buffer at 0. The new count, 0 when
    // the buffer was freed, -1 after a recorded failure (the buffer is then kept). A router that
    // holds nothing (any more) drops nothing, so that a hold given up for it is not dropped twice.
    int removeRef(CS_RCPtr<CS_BridgeRouter*>* router);
    // Waits until no router holds the buffer; 0 then, 258 after ms.
    unsigned int wait(unsigned int ms);
    // Has every holding router give up: a response to situation RequestsCancelled on its monitor, its release,
    // the end of the holds it still has on this buffer (its queued hand-overs will never be
    // served) and a close of its root connection. True when nothing failed.
    bool cancelPendingRequests();
    // Whether router holds a reference to the buffer.
    bool isHeldBy(CS_BridgeRouter const* router);

    unsigned int getId() const { return m_id; }
    unsigned char* getData() { return m_data.get(); }
    unsigned int getLength() const { return m_length; }
    int getReferenceCount() const { return m_count.load(); }

private:
    // The references that one router holds.
    struct Holder {
        CS_RCPtr<CS_BridgeRouter*> router;
        int holds = 0;
    };
    using RouterMap = TObjectMap<CS_BridgeRouter*, Holder>;

    // Registered under a new id; throws CS_Exception (NoSuchId no id, MissingObject not registered, OutOfMemory).
    explicit CS_RCBuffer(unsigned int length);
    // Adds a reference unless the count has fallen to 0 once referenced; the new count or -1.
    int takeReference();
    // Forgets router and drops every reference it holds; the caller holds one of its own.
    void dropHoldsOf(CS_BridgeRouter* router);
    void unregister();

    unsigned int m_id = 0;
    std::unique_ptr<unsigned char[]> m_data;
    unsigned int m_length = 0;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_everReferenced{false};
    Signal m_released;
    RouterMap m_routers{10};
};
