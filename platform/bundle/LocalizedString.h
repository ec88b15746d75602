#pragma once
// The localized text of a key, as the dialogs and messages of the shell look it up in the
// application's strings table (Bundle).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The UTF-8 text of key; the key itself when the table lacks it; nothing without a table.
std::optional<std::string> localizedText(const std::string& key);

// Writes localizedText(key) into out, at most len - 1 bytes and a terminator; a longer text is
// cut before the character that does not fit. Without a table, out is filled with len zero
// bytes. Nothing happens for a null key or out, or a len of 0 or less.
void nativeLocalizedString(const char* key, char* out, int len);

// The length of the longest prefix of text with at most limit bytes that does not split a UTF-8
// character: how texts are cut to fit a buffer.
size_t utf8PrefixLength(std::string_view text, size_t limit);
