#pragma once
// Base of every component: its place in the component tree and the ids of its children, its
// own and its peer's class names, the versions of the peer process's classes, its program
// monitor, its life from creation to release, and the framework requests every component
// sends to and answers from its peer.

#include <atomic>
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Request.h"
#include "cs/runtime/Logger.h"
#include "jutl/Mutex.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class CS_Channel;
class CS_ChannelListener;
class CS_Class;
class CS_ClassFactory;
class CS_ClassVersionMap;
class CS_IdManager;
class CS_InRequest;
class CS_ProgramMonitor;
class CS_Version;

class CS_Component : public corvane::Logger {
public:
    // Role bits passed to resume and onResume.
    class ClientRoles {
    public:
        explicit ClientRoles(int roles = 0) : m_roles(roles) {}
        virtual ~ClientRoles() = default;
        int m_roles;
    };
    typedef int Event;
    // Bit values: 1 runs the operation locally, 2 sends it to the peer.
    enum MethodExecuteOptions { ExecuteLocally = 1, ExecuteRemotely = 2 };

    static wchar_t const* const m_className;

    CS_Component();
    ~CS_Component() override;
    CS_Component(CS_Component const&) = delete;
    CS_Component& operator=(CS_Component const&) = delete;

    // Hands the instance to its class instantiator, or deletes it when it has none.
    void deleteThis() override;

    // Logger sink: every log and record operation on a component ends on its program monitor.
    void logRecordedMessages() override;
    void discardRecordedMessages() override;
    void recordMessage(corvane::Logger::Type type, unsigned int msgId, wchar_t const* fmt, va_list args) override;

    // The data type of a request: 3 for replies, else the class's default routing (2).
    virtual int getDataType(int requestId) const;

    // Creation and tree. onCreate attaches a freshly constructed component under owner (may be
    // null) and throws on failure; initialize creates the id manager and the two maps.
    void onCreate(CS_RCPtr<CS_Component*> const& owner, unsigned int id, wchar_t const* localClassName,
                  wchar_t const* remoteClassName, CS_Class* cls);
    virtual void initialize();
    // Detaches and releases the component and its subtree, once, and empties its own monitor
    // holder; false when anything failed.
    virtual bool release();
    // Asks the peer to release its twin (request 0x1000); on channel, or the own channel.
    virtual bool releasePeer(CS_Channel* channel);

    // Requests. processRequest(CS_InRequest&) serves the framework ids 0x1000 to 0x1010 and
    // routes every other id to processRequest(int, CS_Channel*), whose base refuses it (NoRequestHandler).
    virtual void processRequest(int requestId, CS_Channel* channel);
    virtual void processRequest(CS_InRequest& request);

    virtual bool destroyChannel(int channelId);
    // The channel this component's requests travel on: the owner's, none while inactive.
    virtual CS_RCPtr<CS_Channel*> getChannel(bool create);
    virtual bool releaseChannel(CS_Channel* channel);
    // The child with that id; CS_Exception NoSuchComponent when there is none.
    virtual CS_RCPtr<CS_Component*> getChild(unsigned int id);
    // The topmost component above this one; null without owner.
    virtual CS_RCPtr<CS_Component*> getRootOwner();
    // The own monitor, else the owner's, else the default one. Never empty.
    virtual CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor() const;

    // Handlers of the framework requests; true on success, false after recording.
    virtual bool onProcessEvent(Event event);
    virtual bool onSuspend();
    virtual bool onResume(ClientRoles const& roles);
    virtual bool onRefresh();
    virtual bool onSoloClient();

    // Senders that wait up to timeout ms for the peer's status reply; they throw CS_Exception
    // when the peer reports a failure or no reply comes.
    virtual void processEvent(Event event, int timeout);
    virtual void refresh(int timeout);
    virtual void setIdRange(unsigned int low, unsigned int high);
    virtual void soloClient(int timeout);
    virtual void resume(ClientRoles const& roles, int timeout);
    virtual void suspend(int timeout);
    // Pings the peer (request 0x100B); false when inactive or on any failure, never throws.
    virtual bool isConnected(int timeout);
    // With bit 2 sends the map to the peer (request 0x100C), with bit 1 keeps a copy.
    virtual bool setVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map, MethodExecuteOptions options);
    virtual long getModuleId();
    virtual bool waitForReply(CS_Channel* channel, int ms);
    // Stores the child under id; a component already there is released. Throws MissingObject once this
    // component is released, ChildNotKept when the map refuses.
    virtual void addChild(CS_RCPtr<CS_Component*> const& child, unsigned int id);
    // Takes the child out and gives its id back; null when absent.
    virtual CS_RCPtr<CS_Component*> removeChild(unsigned int id);
    virtual bool addListener(int id, CS_ChannelListener* listener);
    virtual bool lookupListener(int id, CS_ChannelListener** listener);
    virtual bool removeListener(int id, CS_ChannelListener** listener);
    virtual void onSetVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map);

    void setRemoteClassName(wchar_t const* name);
    CS_RCPtr<CS_Component*> getOwner() const;
    // A sorted snapshot of the child ids in a new array the caller deletes; their number,
    // 0 when none, -1 on failure.
    int enumChildren(unsigned int*& ids);
    // How many children of a snapshot of them counts accepts; a child released since the snapshot
    // is passed by. -1 when the snapshot failed.
    int countChildren(std::function<bool(CS_Component&)> const& counts);
    wchar_t const* getLocalClassName() const { return m_localClassName.get(); }
    wchar_t const* getRemoteClassName() const { return m_remoteClassName.get(); }
    unsigned int getId() const { return m_id; }
    // A number that no other component of the process carries, before or after: it tells a
    // component apart from one made later in its place without holding either.
    unsigned long long getSerial() const { return m_serial; }
    CS_Class* getClass() const { return m_class; }
    CS_IdManager* getIdManager() const { return m_idManager.get(); }
    bool isInactive() const { return m_inactive; }
    unsigned long long getRoundTripTime() const { return m_roundTripTime; }

    // Versions of classes in the peer process, from the nearest peer version map up the tree.
    // Lookups throw MissingArgument for a null name and NoPeerVersionMap when no component up the chain has a map.
    bool lookupVersionOfClassInPeerProcess(wchar_t const* className, CS_Version& version);
    bool addVersionOfClassInPeerProcess(wchar_t const* className, CS_Version const& version);
    bool lookupVersionOfLocalClass(CS_Version& version);
    bool lookupVersionOfRemoteClass(CS_Version& version);
    CS_ClassVersionMap* getVersionsOfClassesInPeerProcess();

    // The class factory for the pair below this component (remoteClassName may be null),
    // created, loaded and kept on first use; with withPeer and a remote class its peer is asked
    // for when it has none. Holds the component's mutex throughout, peer round trips included.
    // Throws CS_Exception; no entry is kept for the pair after a failure.
    CS_RCPtr<CS_ClassFactory*> getClassFactory(wchar_t const* localClassName, wchar_t const* remoteClassName,
                                               bool withPeer);
    // A new factory for the pair as a child of this component under a new id. Throws.
    CS_RCPtr<CS_ClassFactory*> createClassFactory(wchar_t const* localClassName, wchar_t const* remoteClassName,
                                                  bool withPeer);
    // Asks the owner's peer to create the peer of a class factory (request 0x1001).
    void createClassFactoryPeer(unsigned int id, wchar_t const* localClassName, wchar_t const* remoteClassName);

    // Replaces the own monitor and returns the previous one; with ExecuteRemotely (exactly)
    // tells the peer first (request 0x1003).
    CS_RCPtr<CS_ProgramMonitor*> setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*> const& monitor,
                                                   MethodExecuteOptions option);

    // Older channel-level request style: takes the channel's write lock and writes the header.
    bool prepareRequest(CS_Channel* channel, int requestId, bool unused = false);
    bool prepareReply(CS_Channel* channel);

    static unsigned long long getCurrentTimeInNanoseconds();

protected:
    typedef TObjectMap<unsigned int, CS_RCPtr<CS_Component*>> ChildMap;
    typedef TObjectMap<UTL_String, CS_RCPtr<CS_ClassFactory*>> FactoryMap;

    // The peer's revision of the framework's own component class, which gates request fields;
    // CS_Exception MissingObject when the peer's map lacks it.
    int peerComponentRevision();
    void setInactive(bool inactive) { m_inactive = inactive; }
    // Forgets the versions of the peer process's classes kept here (a closed connection's).
    void dropVersionsOfClassesInPeerProcess();

    Mutex m_mutex;                                  // the release-once flag and the factories
    std::unique_ptr<FactoryMap> m_classFactories;   // key: local class, "\", remote class

private:
    // A factory takes a half-made product out of its owner without giving back an id that
    // was not handed out by the owner.
    friend class CS_ClassFactory;

    // The key of the factory map for a class pair.
    static UTL_String factoryKey(wchar_t const* localClassName, wchar_t const* remoteClassName);
    CS_RCPtr<CS_Component*> findChild(unsigned int id);
    CS_RCPtr<CS_Component*> takeChild(unsigned int id, CS_Component const* expected, bool giveIdBack = true);
    bool runHandler(std::function<bool()> const& handler);
    bool forwardToOwner(std::function<bool(CS_Component&)> const& call);
    bool walkChildren(std::function<bool(CS_Component&)> const& handler, std::function<std::wstring()> const& trace);
    bool exchangeStatus(CS_RequestId id, std::function<void(CS_Channel&)> const& writeArguments, int timeout,
                        unsigned int& error);
    void sendSimpleStatusRequest(CS_RequestId id, int timeout, wchar_t const* trace);
    void answerStatus(CS_InRequest& request, bool ok, unsigned int error);
    void serveStatusRequest(CS_InRequest& request, bool (CS_Component::*handler)());
    void serveResume(CS_InRequest& request);
    void serveProgramMonitor(CS_InRequest& request);
    void serveClassFactoryPeer(CS_InRequest& request);
    void pairClassFactory(unsigned int id, wchar_t const* a, wchar_t const* b);

    unsigned int m_id = 0;
    unsigned long long const m_serial;
    std::unique_ptr<ChildMap> m_children;
    std::unique_ptr<wchar_t[]> m_localClassName;
    std::unique_ptr<wchar_t[]> m_remoteClassName;
    // The peer's class versions. Other threads read them without a lock while a connection's
    // close drops them, so a map once made stays with the component: dropping only clears the
    // pointer, and the maps are freed with the component.
    std::atomic<CS_ClassVersionMap*> m_peerClassVersions{nullptr};
    std::vector<std::unique_ptr<CS_ClassVersionMap>> m_peerVersionMaps;  // added under m_mutex
    unsigned long long m_roundTripTime = 0;
    unsigned long long m_pingSentTime = 0;
    unsigned long long m_pingAnsweredTime = 0;
    CS_Class* m_class = nullptr;
    CS_RCPtr<CS_Component*> m_owner;
    std::unique_ptr<CS_IdManager> m_idManager;
    std::unique_ptr<CS_RCPtr<CS_ProgramMonitor*>> m_programMonitor;
    std::atomic<bool> m_inactive{false};  // set by teardown while other threads ask for channels
    std::atomic<bool> m_released{false};  // set under m_mutex; read without it by addChild
};
