/*
 * Splits the printed certificate into pairs, one piece of text at a time. ParseCert strips the
 * outer blanks of a piece, and GetName then decides whether it opens a new pair through AddPair or
 * goes to the last one through AppendValue. The line ends stay in the values while reading, and
 * RemoveEndReturns trims the outer ones after the loop. getCN works separately, on a distinguished
 * name. Like GetName it may write into its argument, so both need a writable buffer.
 */
#include "clwdll/MAC/CertificateText.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int LinePiece = 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char* skipBlanks(char* text)
{
    while (isBlank(*text))
        ++text;
    return text;
}

// Cuts the blanks and tabs before the line end (or before the end when there is none).
void cutTrailingBlanks(char* line)
{
    std::size_t length = std::strlen(line);
    // The line end is set aside and written back after the cut: "ab \t\n" has length 5, end goes
    // from 4 down to 2, and the result is "ab\n". The text never grows, so it fits its buffer.
    bool const lineEnd = length > 0 && line[length - 1] == '\n';
    std::size_t end = lineEnd ? length - 1 : length;
    while (end > 0 && isBlank(line[end - 1]))
        --end;
    if (lineEnd)
        line[end++] = '\n';
    line[end] = '\0';
}

void cutTrailing(std::string& text, char const* characters)
{
    std::size_t const kept = text.find_last_not_of(characters);
    text.erase(kept == std::string::npos ? 0 : kept + 1);
}

} // namespace

char* GetName(char* line)
{
    char* colon = std::strchr(line, ':');
    if (colon == nullptr) {
        char* validity = std::strstr(line, "Validity");
        if (validity == nullptr)
            return nullptr;
        char* end = validity + std::strlen("Validity");
        // At the text's end the terminator already ends the line (and nothing follows it).
        if (*end != '\0')
            *end = '\n';
        return end;
    }
    // The digits of a dump such as "00:c3:5f" fail the upper-case test, and "URI:http" fails the
    // test of the character after the colon, so both continue a value. "Not After : x" passes,
    // with its name still ending in a blank.
    if (colon == line || !std::isupper(static_cast<unsigned char>(line[0])))
        return nullptr;
    char const after = colon[1];
    return isBlank(after) || after == '\n' || after == '\0' ? colon : nullptr;
}

bool AddPair(tagCertPairList** list, char const* name, char const* value)
{
    if (*list == nullptr)
        *list = new tagCertPairList();
    if ((*list)->count() >= MaxCertPairs)
        return false;
    (*list)->pairs.push_back({name, value});
    return true;
}

bool AppendValue(tagCertPairList** list, char const* text)
{
    if (*list == nullptr || (*list)->pairs.empty())
        return false;
    (*list)->pairs.back().value += text;
    return true;
}

void RemoveEndReturns(tagCertPairList** list)
{
    if (*list == nullptr)
        return;
    for (tagCertPair& pair : (*list)->pairs) {
        // "Modulus:" followed by two dump lines gives "\n00:c3\n5f\n", which becomes "00:c3\n5f";
        // inner line ends stay.
        if (!pair.value.empty() && pair.value[0] == '\n')
            pair.value.erase(0, 1);
        cutTrailing(pair.value, " \t\n");
    }
}

void DestoryPairList(tagCertPairList** list)
{
    delete *list;
    *list = nullptr;
}

void ParseCert(tagCertPairList** list, FILE* file)
{
    if (file == nullptr)
        return;
    std::rewind(file);
    char piece[LinePiece];
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        // The position counts the bytes read, zero bytes included; an unknown one ends the text.
        long const position = std::ftell(file);
        if (position < 0 || position > MaxCertTextBytes)
            break;
        char* line = skipBlanks(piece);
        if (*line == '\0')
            break;
        cutTrailingBlanks(line);
        char* nameEnd = GetName(line);
        if (nameEnd == nullptr) {
            AppendValue(list, line);
            continue;
        }
        // After "Validity" there is no colon to step over, so the value starts at the line end
        // itself and is emptied later by RemoveEndReturns.
        char* value = skipBlanks(*nameEnd == ':' ? nameEnd + 1 : nameEnd);
        std::string name(line, nameEnd);
        cutTrailing(name, " \t");
        if (!AddPair(list, name.c_str(), value))
            return;
    }
    RemoveEndReturns(list);
}

char* getCN(char* text)
{
    for (char* found = std::strstr(text, "CN="); found != nullptr; found = std::strstr(found + 1, "CN=")) {
        // The order of the tests keeps found[-1] and found[-2] inside the text. In "O=xCN=1,
        // CN=host" the first match is passed over and the second gives "host".
        bool const atStart = found == text || found[-1] == '/' ||
                             (found - text >= 2 && found[-1] == ' ' && found[-2] == ',');
        if (!atStart)
            continue;
        char* name = found + 3;
        name[std::strcspn(name, ",/")] = '\0';
        return name;
    }
    return nullptr;
}
