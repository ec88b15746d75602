#pragma once
// The end of a module that registered one component class: the class goes from the registry,
// the module's start of the component server is dropped, and only then is the class deleted.

namespace corvane {

// Unregisters the class of that name (when the server runs), drops one start of the server and
// then deletes the class it unregistered. The shutdown that stops the server lets go of
// components still held (closed channels queued on a dispatcher, threads asked to stop), and
// those hand themselves back to their class, so the class must outlive it. Returns what
// CS_ComponentServer::shutdown returns.
bool shutdownWithClass(wchar_t const* className);

}  // namespace corvane
