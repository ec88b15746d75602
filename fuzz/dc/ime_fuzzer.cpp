// Feeds arbitrary bytes to the input method's text handling as a run of composition texts: the
// input is cut at zero bytes, each run between them is a new composition text (one starting with 0x01
// ends the composition first), and each is decoded by both passes of the UTF-8 decoder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dc/SDL/EventHandlerSDL.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    EventHandlerSDL::ClientIME_ResetText();
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && data[end] != 0)
            ++end;
        const std::string text(reinterpret_cast<const char*>(data + at), end - at);
        if (!text.empty() && text[0] == '\x01')
            EventHandlerSDL::ClientIME_ResetText();
        const std::size_t count = EventHandlerSDL::UTF8_to_wchar(text.c_str(), nullptr);
        std::vector<wchar_t> decoded(count + 1);
        if (EventHandlerSDL::UTF8_to_wchar(text.c_str(), decoded.data()) != count)
            std::abort();
        for (std::size_t i = 0; i < count; ++i) {
            if (decoded[i] < 0 || decoded[i] > 0x10FFFF)
                std::abort();
        }
        EventHandlerSDL::ClientIME_TextChanged(text.c_str());
        at = end + 1;
    }
    return 0;
}
