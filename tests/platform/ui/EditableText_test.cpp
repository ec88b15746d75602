#include "platform/ui/EditableText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ui::EditableText;

// "é" is two bytes, "€" three, "😀" four.
std::string const e = "\xC3\xA9";
std::string const euro = "\xE2\x82\xAC";
std::string const smile = "\xF0\x9F\x98\x80";

struct Edit {
    char const* what;
    std::string start;          // the text before, caret at its end
    std::size_t anchor, caret;  // then this selection
    std::function<void(EditableText&)> edit;
    std::string text;  // the text after
    std::size_t selectionStart, selectionEnd;
};

Edit const edits[] = {
    {"insert at the caret", "hst", 1, 1, [](EditableText& t) { t.insert("o"); }, "host", 2, 2},
    {"insert replaces the selection", "my-old-host", 3, 6, [](EditableText& t) { t.insert("new"); },
     "my-new-host", 6, 6},
    {"backspace at 0 does nothing", "abc", 0, 0, [](EditableText& t) { t.deleteBackward(); }, "abc", 0, 0},
    {"delete at the end does nothing", "abc", 3, 3, [](EditableText& t) { t.deleteForward(); }, "abc", 3, 3},
    {"backspace removes a selection only", "abcdef", 4, 2, [](EditableText& t) { t.deleteBackward(); }, "abef", 2,
     2},
    {"backspace takes a whole four-byte character", "a" + smile, 5, 5,
     [](EditableText& t) { t.deleteBackward(); }, "a", 1, 1},
    {"delete takes a whole three-byte character", euro + "x", 0, 0, [](EditableText& t) { t.deleteForward(); }, "x",
     0, 0},
    {"left steps over a two-byte character", "a" + e, 3, 3, [](EditableText& t) { t.moveLeft(false); }, "a" + e, 1,
     1},
    {"right steps over a four-byte character", smile + "b", 0, 0, [](EditableText& t) { t.moveRight(false); },
     smile + "b", 4, 4},
    {"shift-left selects a character", "ab" + e, 4, 4, [](EditableText& t) { t.moveLeft(true); }, "ab" + e, 2, 4},
    {"left collapses a selection to its start", "abcd", 1, 3, [](EditableText& t) { t.moveLeft(false); }, "abcd", 1,
     1},
    {"right collapses a selection to its end", "abcd", 3, 1, [](EditableText& t) { t.moveRight(false); }, "abcd", 3,
     3},
    {"home and end", "abcd", 2, 2, [](EditableText& t) { t.moveToStart(false); t.moveToEnd(true); }, "abcd", 0, 4},
    {"pasted line ends and tabs are dropped", "x", 1, 1, [](EditableText& t) { t.insert("h1\r\nh2\tz\n"); }, "xh1h2z",
     6, 6},
    {"control characters and DEL are dropped", "", 0, 0, [](EditableText& t) { t.insert("a\x08\x1C\x1F\x7F" "b"); },
     "ab", 2, 2},
    {"malformed bytes are dropped, characters kept", "", 0, 0,
     [](EditableText& t) { t.insert("a\x80\xC3(\xED\xA0\x80" + e + "\xF4\x90\x80\x80" "b"); }, "a(" + e + "b", 5, 5},
    {"inserting only control characters removes the selection", "abc", 0, 3,
     [](EditableText& t) { t.insert("\r\n"); }, "", 0, 0},
    {"a selection inside a character moves back to its start", e + e, 1, 3, [](EditableText& t) { t.insert("-"); },
     "-" + e, 1, 1},
};

TEST(EditableText, EditTable)
{
    for (auto const& c : edits) {
        EditableText text;
        text.setText(c.start);
        text.select(c.anchor, c.caret);
        c.edit(text);
        EXPECT_EQ(text.text(), c.text) << c.what;
        EXPECT_EQ(text.selectionStart(), c.selectionStart) << c.what;
        EXPECT_EQ(text.selectionEnd(), c.selectionEnd) << c.what;
    }
}

TEST(EditableText, SetTextCleansAndPutsTheCaretAtTheEnd)
{
    EditableText text;
    text.setText("10.0.0.5\r\n");
    EXPECT_EQ(text.text(), "10.0.0.5");
    EXPECT_EQ(text.caret(), 8u);
    EXPECT_FALSE(text.hasSelection());
}

} // namespace
