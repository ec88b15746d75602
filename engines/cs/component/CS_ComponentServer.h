#pragma once
// The process-wide registry of the component framework: the class instantiators by full class
// name, the named bridges and connection restorers, the id range that component ids are drawn
// from and a last error per thread. Started and stopped by counted initialize and shutdown
// calls; the first start also starts the framework's facilities and registers its built-in
// classes, the last stop undoes both.

#include <array>
#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "jutl/Mutex.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class CS_Bridge;
class CS_Class;
class CS_ClassVersionMap;
class CS_ConnectionRestorer;
class CS_ConnectionServer;
class CS_ProgramMonitor;

class CS_ComponentServer {
public:
    static constexpr unsigned int DefaultLowId = 0x10000001;
    static constexpr unsigned int DefaultHighId = 0x20000000;

    // The first call starts the program monitor, the server with its built-in classes and the
    // facilities (low and high both non-zero give the id range, else the default range); later
    // calls only count. True when the server is started; a failed start undoes itself.
    static bool initialize(unsigned int low, unsigned int high);
    // Drops one start. The call that stops the server returns the connection facility's result;
    // every other call returns false.
    static bool shutdown();
    static CS_ComponentServer* getServer();

    CS_ComponentServer(CS_ComponentServer const&) = delete;
    CS_ComponentServer& operator=(CS_ComponentServer const&) = delete;
    virtual ~CS_ComponentServer();

    // The registry keeps, but does not own, registered classes; a name registered again is
    // given the new class. False for a null name.
    bool registerClass(wchar_t const* name, CS_Class* cls);
    // Removes the name and hands its class back (cls may be null); false when absent.
    bool unregisterClass(wchar_t const* name, CS_Class** cls);
    // True and the class (cls may be null) when registered; else the thread's last error
    // becomes 1.
    bool getClassByName(wchar_t const* name, CS_Class** cls);
    // Names the module that holds a class. This server knows no modules: false, with last error
    // 8 for a null name.
    virtual bool getClassModuleInfo(wchar_t const* className, wchar_t* moduleName, unsigned long* moduleNameSize,
                                    wchar_t* entryName, unsigned long* entryNameSize, wchar_t* version);
    // True when the class is registered, after asking for its module when it is not.
    virtual bool loadClass(wchar_t const* className);
    // Adds every registered class with its version to map. CS_Exception ClassMissing for a class
    // registered as null, VersionNotKept when the map refuses an entry.
    void copyRegisteredClassVersionMap(CS_ClassVersionMap& map);

    // Bridges by name, not owned. addBridge refuses a name already taken; getBridge takes a null
    // name as "Default" and sets last error 14 when there is none.
    bool addBridge(wchar_t const* name, CS_Bridge* bridge);
    bool removeBridge(wchar_t const* name);
    CS_Bridge* getBridge(wchar_t const* name);

    // Connection restorers by name, not owned. Adding under a taken name keeps the first
    // restorer and succeeds.
    bool addConnectionRestorer(wchar_t const* name, CS_ConnectionRestorer* restorer);
    CS_ConnectionRestorer* lookupConnectionRestorer(wchar_t const* name);
    CS_ConnectionRestorer* removeConnectionRestorer(wchar_t const* name);

    unsigned int getLowId() const { return m_lowId; }
    unsigned int getHighId() const { return m_highId; }
    // Empty unless set; the bridge router treats a relay target of that name as itself.
    UTL_String const& getLocalHostName() const { return m_localHostName; }

    // The calling thread's last error code; 0 when it has none or no server runs. A code set
    // while one server ran is not seen once another has started.
    static void setLastError(int code);
    static int getLastError();

    // The server's monitor: the default monitor of the moment when first asked for.
    CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor();

    // Set on the accepting side.
    void setConnectionServer(CS_ConnectionServer* server) { m_connectionServer = server; }
    void onThreadAttach() {}
    void onThreadDetach() {}

private:
    CS_ComponentServer(unsigned int low, unsigned int high, unsigned long generation);
    void registerBuiltIns();
    void deleteBuiltIns();

    TObjectMap<UTL_String, CS_Class*> m_classes;
    TObjectMap<UTL_String, CS_Bridge*> m_bridges;
    unsigned int m_lowId;
    unsigned int m_highId;
    CS_RCPtr<CS_ProgramMonitor*> m_programMonitor;
    CS_ConnectionServer* m_connectionServer = nullptr;
    Mutex m_restorerMutex;
    TObjectMap<UTL_String, CS_ConnectionRestorer*> m_restorers;
    UTL_String m_localHostName;
    // The instances of the built-in classes, owned, in table order (empty where a module did
    // not provide its class).
    std::array<std::unique_ptr<CS_Class>, CS_BuiltInClasses::Count> m_builtIns;
    // Tells this server's last errors from those set while an earlier one ran.
    unsigned long m_generation;
};
