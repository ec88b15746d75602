/*
 * Parses an ini-style text file into a vector of sections, answers and changes values in memory,
 * and writes the result back only when Save is called. Load trims each line and sorts it into
 * header, key or comment with the static line functions. Lookups ignore case and go through
 * findItem, which also covers sections that appear more than once. Text is cut to kMaxText as it
 * is stored, and GetString relies on that bound when it fills the caller's buffer.
 */
#include "jutl/LinuxProfile.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/FileHandles.h"

namespace {

std::string cut(std::string text)
{
    if (text.size() > LinuxProfile::kMaxText)
        text.resize(LinuxProfile::kMaxText);
    return text;
}

bool sameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The key's first item among the sections of that name, for both constness of the profile.
template <typename Sections>
auto findItem(Sections& sections, const char* section, const char* key) -> decltype(&sections.front().items.front())
{
    for (auto& candidate : sections) {
        if (!sameText(candidate.name, section))
            continue;
        for (auto& item : candidate.items) {
            // Comment items have an empty key, so the flag is tested first to keep them out of key
            // matches.
            if (!item.comment && sameText(item.key, key))
                return &item;
        }
    }
    return nullptr;
}

} // namespace

// Trims white space at both ends only: "  a b\n" becomes "a b", the inner space kept.
std::string LinuxProfile::RemoveInvalidChars(const std::string& line)
{
    // isspace is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && isSpace(line[begin]))
        ++begin;
    while (end > begin && isSpace(line[end - 1]))
        --end;
    return line.substr(begin, end - begin);
}

std::string LinuxProfile::RemoveComments(const std::string& line)
{
    // Without a ';' find gives npos, and substr then returns the whole line.
    return line.substr(0, line.find(';'));
}

bool LinuxProfile::HasSection(const std::string& line)
{
    const std::string text = RemoveComments(line);
    // The bracket must be the very first character, so callers pass a trimmed line, as Load does.
    return !text.empty() && text.front() == '[' && text.find(']') != std::string::npos;
}

std::string LinuxProfile::GetSection(const std::string& line)
{
    const std::string text = RemoveComments(line);
    const size_t open = text.find('[');
    // The search for ']' starts at the '[', so close cannot lie before open and the length below
    // cannot wrap. "[ Net ] ; x" gives "Net".
    const size_t close = text.find(']', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return std::string();
    return RemoveInvalidChars(text.substr(open + 1, close - open - 1));
}

bool LinuxProfile::HasKey(const std::string& line)
{
    return RemoveComments(line).find('=') != std::string::npos;
}

std::string LinuxProfile::GetKey(const std::string& line)
{
    const std::string text = RemoveComments(line);
    return RemoveInvalidChars(text.substr(0, text.find('=')));
}

std::string LinuxProfile::GetValue(const std::string& line)
{
    const std::string text = RemoveComments(line);
    // The first '=' divides the line, here and in GetKey: "a = b = c" has key "a" and value "b =
    // c".
    const size_t equals = text.find('=');
    return equals == std::string::npos ? std::string() : RemoveInvalidChars(text.substr(equals + 1));
}

LinuxProfile::Section* LinuxProfile::FindSection(const char* name)
{
    for (Section& section : m_sections) {
        if (sameText(section.name, name))
            return &section;
    }
    return nullptr;
}

const LinuxProfile::Item* LinuxProfile::FindKey(const char* section, const char* key) const
{
    return findItem(m_sections, section, key);
}

LinuxProfile::Item* LinuxProfile::FindKey(const char* section, const char* key)
{
    return findItem(m_sections, section, key);
}

// The reference returned holds only until the next AddSection, since growing the vector may move
// its sections.
LinuxProfile::Section& LinuxProfile::AddSection(const std::string& name, bool unnamed)
{
    m_sections.push_back(Section{unnamed, cut(name), {}});
    return m_sections.back();
}

void LinuxProfile::AddKey(Section& section, const std::string& key, const std::string& value)
{
    section.items.push_back(Item{false, cut(key), cut(value)});
}

void LinuxProfile::AddComment(Section& section, const std::string& text)
{
    section.items.push_back(Item{true, std::string(), cut(text)});
}

bool LinuxProfile::Load(const char* path)
{
    // Added before the file is opened, so the unnamed section is there even when opening fails.
    AddSection(std::string(), true);
    // An index rather than a pointer, because later AddSection calls may move the sections in
    // memory.
    size_t current = m_sections.size() - 1;
    UniqueFile file(path != nullptr ? std::fopen(path, "r") : nullptr);
    if (!file)
        return false;
    bool namedSection = false;
    // A line longer than kMaxText characters is read as several lines.
    char piece[kMaxText + 1];
    while (std::fgets(piece, sizeof piece, file.get()) != nullptr) {
        const std::string line = RemoveInvalidChars(piece);
        if (line.empty())
            continue;
        if (HasSection(line)) {
            const std::string name = GetSection(line);
            // A header with an empty name, such as "[]", is dropped and the lines after it still
            // go to the current section.
            if (!name.empty()) {
                AddSection(name, false);
                current = m_sections.size() - 1;
                namedSection = true;
            }
        } else if (HasKey(line)) {
            // A line such as "=5" has no key and is dropped. For "x=1 ; note" only "x" and "1" are
            // stored, so Save does not write the note back.
            const std::string key = GetKey(line);
            if (!key.empty())
                AddKey(m_sections[current], key, GetValue(line));
        } else {
            // Reached when no '=' comes before a ';', so ";a=b" is kept whole as a comment.
            AddComment(m_sections[current], line);
        }
    }
    return namedSection;
}

bool LinuxProfile::Save(const char* path) const
{
    // Mode "w" empties an existing file at once, before the first section is written.
    UniqueFile file(path != nullptr ? std::fopen(path, "w") : nullptr);
    if (!file)
        return false;
    for (const Section& section : m_sections) {
        if (!section.unnamed)
            std::fprintf(file.get(), "[%s]\n", section.name.c_str());
        for (const Item& item : section.items) {
            if (item.comment)
                std::fprintf(file.get(), "%s\n", item.value.c_str());
            else
                std::fprintf(file.get(), "%s=%s\n", item.key.c_str(), item.value.c_str());
        }
        // This blank line only separates sections; Load skips empty lines, so they do not pile up
        // over repeated loads and saves.
        if (!section.unnamed)
            std::fputs("\n", file.get());
    }
    // Output is buffered, so a failed write may show only at the flush; ferror catches those that
    // failed earlier.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

bool LinuxProfile::GetString(const char* section, const char* key, const char* defaultValue, char* buffer) const
{
    if (buffer == nullptr)
        return false;
    const Item* item = section != nullptr && key != nullptr ? FindKey(section, key) : nullptr;
    const std::string text = item != nullptr          ? item->value
                             : defaultValue != nullptr ? cut(RemoveInvalidChars(defaultValue))
                                                       : std::string();
    // Stored values and the default are both cut to 255 characters, so with the terminator at most
    // 256 bytes are copied.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return item != nullptr;
}

bool LinuxProfile::GetInt(const char* section, const char* key, int* target) const
{
    char value[kMaxText + 1];
    if (target == nullptr || !GetString(section, key, nullptr, value))
        return false;
    // Parsing stops at the first non-digit: "12abc" gives 12 and "abc" gives 0, both with a true
    // result. Numbers outside int are clamped, so "3000000000" gives 2147483647.
    const long number = std::strtol(value, nullptr, 10);
    *target = static_cast<int>(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
    return true;
}

bool LinuxProfile::PutString(const char* section, const char* key, const char* value)
{
    if (section == nullptr || key == nullptr)
        return false;
    const std::string text = value != nullptr ? value : "";
    // This looks through every section of that name, so an existing key is replaced where it
    // stands and keeps its spelling. Only a key found in none of them is appended, to the first
    // such section.
    if (Item* item = FindKey(section, key)) {
        item->value = cut(text);
        return true;
    }
    Section* target = FindSection(section);
    if (target == nullptr)
        target = &AddSection(section, false);
    AddKey(*target, key, text);
    return true;
}

bool LinuxProfile::PutInt(const char* section, const char* key, int value)
{
    return PutString(section, key, std::to_string(value).c_str());
}
