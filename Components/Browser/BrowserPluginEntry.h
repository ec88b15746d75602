#pragma once
// The contract of the browser plug-in library: its file name, its entry point's name and the
// entry point's signature, shared by the component and any plug-in built against it.

#include "jutl/Vector.h"

namespace browser_plugin {

constexpr char const* LibraryName = "libvrplugin.so";
constexpr char const* EntryPointName = "JSFunctionEntry";

// second value, request id, function name (the client's, valid during the call), argument count
// as received, the non-empty arguments in order (the client's), first value, a place for the
// result text (null on entry; the plug-in allocates it with new wchar_t[] and the client frees
// it with delete[]), and an int the client does not read. Returns the call's result code.
using EntryPoint = int (*)(unsigned int second, int requestId, wchar_t const* functionName, int argumentCount,
                           Vector<wchar_t*>* arguments, int first, wchar_t** result, int* reserved);

}  // namespace browser_plugin
