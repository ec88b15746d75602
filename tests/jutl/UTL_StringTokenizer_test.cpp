#include "jutl/UTL_StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const UTL_String& text, const UTL_String& delimiters)
{
    UTL_StringTokenizer tokenizer(text);
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
        const UTL_String token = tokenizer.next(delimiters);
        if (token.length() == 0)
            break;
        out.emplace_back(token.c_str());
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(UTL_StringTokenizer, SplitsAtDelimitersAndKeepsQuotedRunsWhole)
{
    struct Case {
        const char* text;
        const char* delimiters;
        Tokens expected;
    };
    const Case cases[] = {
        {"a \"b c\" d", " ", {"a", "b c", "d"}},
        {"  lead  and   trail  ", " ", {"lead", "and", "trail"}},
        {"k=v;x=y", "=;", {"k", "v", "x", "y"}},
        {"one,\"two, three\",four", ",", {"one", "two, three", "four"}},
        // A double quote that is a delimiter is not a quote.
        {"a\"b c\"d", "\" ", {"a", "b", "c", "d"}},
        // A quote inside a token keeps it whole to the closing quote, quotes kept.
        {"x\"1 2\"y z", " ", {"x\"1 2\"y", "z"}},
        // An opening quote without a closing one takes the rest of the text.
        {"a \"b c d", " ", {"a", "\"b c d"}},
        {"\"", " ", {"\""}},
        {"", " ", {}},
        {"   ", " ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(UTL_String(c.text), UTL_String(c.delimiters)), c.expected) << c.text;
}

TEST(UTL_StringTokenizer, EndOfTextGivesEmptyTokensAgainAndAgain)
{
    UTL_StringTokenizer tokenizer(UTL_String(L"\u00e9t\u00e9 \"w x\""));
    const UTL_String first = tokenizer.next(UTL_String(" "));
    EXPECT_EQ(first.width(), 4);
    EXPECT_STREQ(first.w_str(), L"\u00e9t\u00e9");
    EXPECT_STREQ(tokenizer.next(UTL_String(" ")).w_str(), L"w x");
    EXPECT_EQ(tokenizer.next(UTL_String(" ")).length(), 0u);
    EXPECT_EQ(tokenizer.next(UTL_String(" ")).length(), 0u);
}

} // namespace
