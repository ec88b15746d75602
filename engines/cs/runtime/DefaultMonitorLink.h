#pragma once
// The program's default monitor as the runtime pieces reach it: the calling thread's last error,
// and situations recorded and responded to. The monitor is a component of the layer above, which
// hands the way to it over during static initialisation (DefaultMonitorRegistration); without
// that, or while there is no default monitor, nothing is recorded and the last error reads 0.

namespace corvane {

// What the runtime pieces call on one monitor.
class MonitorCalls {
public:
    // The calling thread's last error.
    virtual void setLastError(unsigned int code) = 0;
    virtual unsigned int getLastError() = 0;
    // Records situation id without arguments on the calling thread's record.
    virtual void recordSituation(unsigned int flags, long module, int id) = 0;
    // Records the text (not null) as it is, as a logged-text situation.
    virtual void recordText(unsigned int flags, long module, const wchar_t* text) = 0;
    // Responds to the calling thread's record when it holds anything; then resets it when asked.
    virtual void respondToSituation(bool reset) = 0;

protected:
    ~MonitorCalls() = default;
};

class DefaultMonitorLink {
public:
    // Calls visit once with the default monitor of the moment and context; false, without
    // calling it, when there is no default monitor.
    using Visit = void (*)(MonitorCalls& monitor, void* context);
    using Provider = bool (*)(Visit visit, void* context);

    // Runs body(MonitorCalls&) once on the default monitor, which stays the same and is held for
    // the whole body, so that calls made together reach one monitor; false, without running it,
    // when there is no default monitor or no provider.
    template <typename Body>
    static bool withDefaultMonitor(Body body)
    {
        return visit(&call<Body>, &body);
    }

    // Replaces the provider; null takes it away.
    static void provide(Provider provider);

private:
    template <typename Body>
    static void call(MonitorCalls& monitor, void* body)
    {
        (*static_cast<Body*>(body))(monitor);
    }
    static bool visit(Visit visit, void* context);
};

// Defined at namespace scope in the module of the program monitor.
class DefaultMonitorRegistration {
public:
    explicit DefaultMonitorRegistration(DefaultMonitorLink::Provider provider);
};

} // namespace corvane
