#pragma once
// The process-wide registry of component classes and the id range that component ids are
// drawn from, started and stopped by counted initialize and shutdown calls.

#include "cs/CS_RCPtr.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class CS_Class;
class CS_ProgramMonitor;

class CS_ComponentServer {
public:
    static constexpr unsigned int DefaultLowId = 0x10000001;
    static constexpr unsigned int DefaultHighId = 0x20000000;

    // The first call starts the server (low and high both non-zero give its id range, else the
    // default range); later calls only count. True when the server is started.
    static bool initialize(unsigned int low, unsigned int high);
    // Drops one start; true only for the call that stopped the server.
    static bool shutdown();
    static CS_ComponentServer* getServer();

    CS_ComponentServer(CS_ComponentServer const&) = delete;
    CS_ComponentServer& operator=(CS_ComponentServer const&) = delete;
    virtual ~CS_ComponentServer();

    // The registry keeps, but does not own, registered classes.
    bool registerClass(wchar_t const* name, CS_Class* cls);
    bool unregisterClass(wchar_t const* name, CS_Class** cls);
    // True and the class when registered; else the thread's last error becomes 1.
    bool getClassByName(wchar_t const* name, CS_Class** cls);
    // Names the module that holds a class: the module name into moduleName (moduleNameSize
    // characters). This server knows no modules: false, with last error 8 for a null name.
    virtual bool getClassModuleInfo(wchar_t const* className, wchar_t* moduleName, unsigned long* moduleNameSize,
                                    wchar_t* entryName, unsigned long* entryNameSize, wchar_t* version);
    // True when the class is registered, after asking for its module when it is not.
    virtual bool loadClass(wchar_t const* className);

    unsigned int getLowId() const { return m_lowId; }
    unsigned int getHighId() const { return m_highId; }

    // The calling thread's last error code; 0 when it has none.
    static void setLastError(int code);
    static int getLastError();

    // The server's monitor: the default monitor of the moment when first asked for.
    CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor();

private:
    CS_ComponentServer(unsigned int low, unsigned int high);
    void registerBuiltIns();
    void deleteBuiltIns();

    TObjectMap<UTL_String, CS_Class*> m_classes;
    unsigned int m_lowId;
    unsigned int m_highId;
    CS_RCPtr<CS_ProgramMonitor*> m_programMonitor;
};
