#pragma once
// The process-wide facilities that the component server starts after registering its classes
// and stops after deleting them, beside the channels and the logger: the connection registry,
// the TLS library and the shared request buffers. One more is only stopped, before the classes
// are deleted: the dispatcher that the bridge's channels share. Their modules hand their start
// and stop operations over during static initialisation (CS_ServerFacilityRegistration); a
// facility without operations has nothing to start or stop.

class CS_ServerFacilities {
public:
    enum Facility { Connections, TlsLibrary, SharedRequestBuffers, BridgeChannelDispatcher, FacilityCount };
    struct Hooks {
        bool (*startup)();
        bool (*shutdown)();
    };

    // Replaces the facility's operations; empty hooks take them away.
    static void provide(Facility facility, Hooks hooks);
    // The facility's operations as provided (empty for an unknown facility).
    static Hooks hooks(Facility facility);
    // The facility's result, true when it has no operation.
    static bool startup(Facility facility);
    static bool shutdown(Facility facility);
};

// Defined at namespace scope in the facility's module.
class CS_ServerFacilityRegistration {
public:
    CS_ServerFacilityRegistration(CS_ServerFacilities::Facility facility, CS_ServerFacilities::Hooks hooks);
};
