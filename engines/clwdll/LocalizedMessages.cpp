/*
 * Maps setback message ids to lookup keys and argument kinds through one constant table, and
 * copies the localized text of an id into a caller's buffer. Both queries and the copy rest on the
 * same linear search, so a new message needs just one row in the table.
 */
#include "clwdll/LocalizedMessages.h"

#include "platform/bundle/LocalizedString.h"

#include <cstring>
#include <string_view>

namespace {

struct Message {
    unsigned int id;
    const char* key;
    SetbackArguments arguments;
};

constexpr Message kMessages[] = {
    {IDS_CONNECTION_BROKEN_1, "IDS_CONNECTION_BROKEN_1", SetbackArguments::HostContact},
    {IDS_CONNECTION_BROKEN_2, "IDS_CONNECTION_BROKEN_2", SetbackArguments::HostContact},
    {IDS_CONNECTION_FAILED, "IDS_CONNECTION_FAILED", SetbackArguments::HostContact},
    {IDS_CONNECTION_FAILED_MULTI, "IDS_CONNECTION_FAILED_MULTI", SetbackArguments::Contact},
    {IDS_CONNECTION_SSL_UNSUPPORTED, "IDS_CONNECTION_SSL_UNSUPPORTED", SetbackArguments::Contact},
    {IDS_CONTACT, "IDS_CONTACT", SetbackArguments::None},
    {IDS_HOST_MSG2, "IDS_HOST_MSG2", SetbackArguments::ProductName},
    {IDS_QUERY_TRY_TO_RECONNECT_1, "IDS_QUERY_TRY_TO_RECONNECT_1", SetbackArguments::None},
    {IDS_QUERY_TRY_TO_RECONNECT_2, "IDS_QUERY_TRY_TO_RECONNECT_2", SetbackArguments::None},
    {IDS_SERVER_ADDR, "IDS_SERVER_ADDR", SetbackArguments::None},
    {IDS_SERVER_NR, "IDS_SERVER_NR", SetbackArguments::HostPortContact},
    {IDS_SERVER_SPCFR_MISSING, "IDS_SERVER_SPCFR_MISSING", SetbackArguments::Contact},
    {IDS_VER_MISMATCH, "IDS_VER_MISMATCH", SetbackArguments::Contact},
};

// The lookup buffer of the localized-string call.
constexpr int kLookupSize = 500;

const Message* find(unsigned int id)
{
    for (const Message& message : kMessages)
        if (message.id == id)
            return &message;
    // Ids missing from the table end here; callers turn the null into no key or no arguments.
    return nullptr;
}

} // namespace

const char* setbackMessageKey(unsigned int id)
{
    const Message* message = find(id);
    // The key is a string literal, so the pointer stays valid and must not be freed.
    return message != nullptr ? message->key : nullptr;
}

SetbackArguments setbackMessageArguments(unsigned int id)
{
    const Message* message = find(id);
    return message != nullptr ? message->arguments : SetbackArguments::None;
}

const char* getLocalizedString(unsigned int id, char* dst, unsigned int len)
{
    if (dst == nullptr)
        return nullptr;
    // This byte is written before len is looked at, so dst needs room for one byte even when len
    // is 0.
    dst[0] = '\0';
    if (len <= 1)
        return dst;
    // Clearing the whole buffer supplies the terminator, as the copy at the end adds none.
    std::memset(dst, 0, len);
    const char* key = setbackMessageKey(id);
    if (key == nullptr)
        return dst;
    char buffer[kLookupSize];
    nativeLocalizedString(key, buffer, kLookupSize);
    // The length search is bounded by the buffer, so it does not run past its end.
    const std::string_view text(buffer, strnlen(buffer, kLookupSize));
    // One byte stays free for the terminator. With len 4, "ab" followed by a three-byte character
    // is cut to "ab", not inside the character.
    std::memcpy(dst, text.data(), utf8PrefixLength(text, len - 1));
    return dst;
}
