/*
 * Looks up a key in the strings table and copies its text into a caller's buffer, cut between
 * UTF-8 characters.
 */
#include "platform/bundle/LocalizedString.h"

#include "platform/bundle/Bundle.h"

#include <cstring>

size_t utf8PrefixLength(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t end = limit;
    // text[end] is the first byte left out; a continuation byte there means the cut splits a
    // character. With "aé" (3 bytes) and limit 2, end goes back to 1.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

std::optional<std::string> localizedText(const std::string& key)
{
    const Bundle::StringTable* table = Bundle::localizedStrings();
    if (table == nullptr)
        return std::nullopt;
    const auto found = table->find(key);
    return found != table->end() ? found->second : key;
}

void nativeLocalizedString(const char* key, char* out, int len)
{
    if (key == nullptr || out == nullptr || len <= 0)
        return;
    // The zeros also supply the terminator, as the copy stops at len - 1 bytes.
    std::memset(out, 0, static_cast<size_t>(len));
    if (const std::optional<std::string> text = localizedText(key))
        std::memcpy(out, text->data(), utf8PrefixLength(*text, static_cast<size_t>(len) - 1));
}
