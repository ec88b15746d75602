#pragma once
// The tags of an in-process message: the method it calls, the object it is for, and whether
// the sender waits for an answer.

class CS_Stream {
public:
    // Message type 1 is a synchronous message; every field is Unset until given.
    enum Type : unsigned int {
        Sync = 1,
        Unset = 0xFFFFFFFFu,
    };

    CS_Stream();
    virtual ~CS_Stream();

    unsigned int getMethodId() const { return m_methodId; }
    void setMethodId(int id) { m_methodId = static_cast<unsigned int>(id); }
    unsigned int getObjectId() const { return m_objectId; }
    void setObjectId(int id) { m_objectId = static_cast<unsigned int>(id); }
    Type getMessageType() const { return m_messageType; }
    void setMessageType(Type type) { m_messageType = type; }
    bool isSync() const { return m_messageType == Sync; }

protected:
    // Back to the state after construction.
    void clearTags();

private:
    unsigned int m_methodId;
    unsigned int m_objectId;
    Type m_messageType;
};
