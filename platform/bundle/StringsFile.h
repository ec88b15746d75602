#pragma once
// Reader of a localized strings file: entries "key" = "value"; with /* */ and // comments and
// backslash escapes (\" \' \\ \n \t \r, \Uxxxx with a surrogate pair as two), in UTF-8 (a
// byte-order mark allowed) or in UTF-16 of either byte order with its byte-order mark.

#include <map>
#include <string>
#include <string_view>

struct StringsFile {
    // Keys and texts in UTF-8.
    std::map<std::string, std::string> entries;
    // Empty when the whole file was read; otherwise what was wrong and on which line. The
    // entries read before the fault are kept.
    std::string error;

    static StringsFile parse(std::string_view bytes);
};
