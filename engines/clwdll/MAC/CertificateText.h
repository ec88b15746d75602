#pragma once
// The parser of a certificate's printed form, as OpenSSL's X509_print_fp writes it: name lines
// ("Not After : <date>", "Modulus:") start a pair, indented lines below them continue its value.
// The text comes from the host's certificate, so everything it copies is bounded: the file is
// read up to MaxCertTextBytes, lines in pieces of 1023 bytes, at most MaxCertPairs pairs.

#include <cstdio>
#include <string>
#include <vector>

struct tagCertPair {
    std::string name;
    std::string value;
};

struct tagCertPairList {
    std::vector<tagCertPair> pairs;
    int count() const { return static_cast<int>(pairs.size()); }
};

// Most bytes of the file that are parsed; the rest is left unread.
constexpr long MaxCertTextBytes = 1L << 20;
// Most pairs a list takes; AddPair fails beyond.
constexpr int MaxCertPairs = 4096;

// Parses the whole file from its start into *list (made when null; pairs are added to it).
// Any bytes are taken without harm; a zero byte ends the line it is in. The file must be
// seekable (the TLS layer's is a temporary file); the piece that passes MaxCertTextBytes ends
// the text unparsed.
void ParseCert(tagCertPairList** list, FILE* file);
// The end of a name line's name: its first ':' when the line starts with an upper-case letter,
// the ':' is not its first character and a blank, tab or line end follows it; for a line without
// ':' that holds "Validity", the character after "Validity", which becomes a line end. Null for
// any other line.
char* GetName(char* line);
// Adds a pair (the list is made when null); false when the list is full.
bool AddPair(tagCertPairList** list, char const* name, char const* value);
// Appends text to the last pair's value; false when there is no pair.
bool AppendValue(tagCertPairList** list, char const* text);
// Each value loses a leading line end (a value of only a line end becomes empty) and its
// trailing blanks, tabs and line ends.
void RemoveEndReturns(tagCertPairList** list);
// Frees the list and sets the pointer to null.
void DestoryPairList(tagCertPairList** list);

// The common name inside a distinguished name, in place: "CN=" at the start of the text or after
// ", " or "/", up to the next ',' or '/' (overwritten with a terminator) or the end. Null without
// one.
char* getCN(char* text);
