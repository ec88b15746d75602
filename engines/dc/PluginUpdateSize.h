#pragma once
// A browser plug-in's frame took a new size: outside loose-window mode, a session that is not
// scaled and has a display component takes it as its root window, rebuilds its backing store and
// reports one 32-bit monitor of that size to the host.

void pluginUpdateSize(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height);
