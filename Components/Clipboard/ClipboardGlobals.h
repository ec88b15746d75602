#pragma once
// Process-wide clipboard state shared by the component and the pasteboard side: the interface
// through which the pasteboard side reaches the host, and whether the pasteboard side still has
// to start.

class IGenericClipboard;

namespace clipboard {

IGenericClipboard* GetPeer();
void SetPeer(IGenericClipboard* peer);
// Clears the peer only when it is still the given one.
void ClearPeer(IGenericClipboard* peer);

bool IsFirstClientInit();
void SetFirstClientInit(bool first);
// A second such flag (initially true) for a server side, which this client does not have.
bool IsFirstServerInit();
void SetFirstServerInit(bool first);
// The host's platform test: this client is no Windows NT.
bool IsWinNT();

}  // namespace clipboard
