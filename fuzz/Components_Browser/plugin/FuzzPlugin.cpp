// The browser plug-in of the plug-in call fuzzer: checks what the client hands it against the
// entry point's contract (a failure aborts, which the fuzzer reports), then answers as a web
// page's script might, as the call's first value asks: an echo of the call, no text, a throw, a
// long text of odd characters (its length from the second value, up to past what one channel
// text can carry), or an empty text.

#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "Components/Browser/BrowserPluginEntry.h"

namespace {

wchar_t* copyOf(std::wstring const& text)
{
    wchar_t* copy = new wchar_t[text.size() + 1];
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Characters that stretch a text's encoding: ASCII, two and three bytes, a lone surrogate, one
// above the BMP and the largest code point.
constexpr wchar_t OddCharacters[] = {L'a', 0xE9, 0x20AC, 0xD800, 0x1F600, 0x10FFFF};

}  // namespace

extern "C" int JSFunctionEntry(unsigned int second, int requestId, wchar_t const* functionName, int argumentCount,
                               Vector<wchar_t*>* arguments, int first, wchar_t** result, int* reserved)
{
    if (functionName == nullptr || arguments == nullptr || result == nullptr || *result != nullptr
        || reserved == nullptr || *reserved != 0 || (requestId != 1 && requestId != 2)
        || arguments->length() > argumentCount)
        std::abort();
    std::wstring echo(functionName);
    for (int i = 0; i < arguments->length(); ++i) {
        wchar_t const* argument = (*arguments)[i];
        if (argument == nullptr || argument[0] == L'\0')
            std::abort();
        echo += L'|';
        echo += argument;
    }
    switch (static_cast<unsigned int>(first) % 5) {
    case 0:
        *result = copyOf(echo);
        return static_cast<int>(echo.size());
    case 1:
        return 0;
    case 2:
        throw std::runtime_error("plug-in failure");
    case 3: {
        std::wstring text(second % 70000, L'a');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = OddCharacters[(i + second) % std::size(OddCharacters)];
        *result = copyOf(text);
        return 3;
    }
    default:
        *result = copyOf(L"");
        return 4;
    }
}
