#pragma once
// Turns a URL of the "mtolvane://?" scheme into extra command-line arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The scheme prefix that introduces the options of such a URL.
inline constexpr std::string_view UrlSchemePrefix = "mtolvane://?";

// Removes the percent encoding of the whole URL, then every occurrence of the prefix, and splits
// the rest at every single blank (consecutive blanks give empty arguments). A token holding an odd
// number of double quotes that is not the last one opens a group: the tokens after it are
// appended, each after one blank, up to and including the next token that holds an odd number of
// quotes (or up to the last token); the quotes stay. Nothing when an escape is not "%" and two hex
// digits or the decoded bytes are not UTF-8.
std::optional<std::vector<std::string>> urlArguments(std::string_view url);
