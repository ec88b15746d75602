// A stand-in browser plug-in: echoes what it was called with, so the tests see what reached it.

#include <cwchar>
#include <stdexcept>
#include <string>

#include "Components/Browser/BrowserPluginEntry.h"

namespace {

// The copy includes the terminating zero, is allocated with new[], and belongs to whoever receives
// the pointer; nothing in this library frees it.
wchar_t* copyOf(std::wstring const& text)
{
    wchar_t* copy = new wchar_t[text.size() + 1];
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

extern "C" int JSFunctionEntry(unsigned int second, int requestId, wchar_t const* functionName, int argumentCount,
                               Vector<wchar_t*>* arguments, int first, wchar_t** result, int* reserved)
{
    std::wstring name(functionName);
    if (name == L"throw")
        throw std::runtime_error("plug-in failure");
    // Returns without touching *result, so a caller sees whatever it had put there.
    if (name == L"silent")
        return 0;
    if (name == L"long") {
        *result = copyOf(std::wstring(70000, L'a'));
        // The return value 5 has no relation to the 70000 characters handed back.
        return 5;
    }
    std::wstring echo = L"B=" + std::to_wstring(second) + L" id=" + std::to_wstring(requestId) + L" name=" + name +
                        L" count=" + std::to_wstring(argumentCount) + L" A=" + std::to_wstring(first) +
                        L" reserved=" + std::to_wstring(*reserved) + L" args=";
    // The separator goes before each argument but the first, so a and b give "a|b".
    for (int i = 0; i < arguments->length(); ++i)
        echo += (i > 0 ? L"|" : L"") + std::wstring((*arguments)[i]);
    *result = copyOf(echo);
    // Two arguments return 102.
    return 100 + arguments->length();
}
