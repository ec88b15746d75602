#pragma once
// The framework's string: holds its text narrow (multibyte, width 1) or wide (width 4), whichever
// it was built from, and gives the other form on demand by conversion through the process locale.
// A converted form is kept until the string changes, so pointers from c_str()/w_str() stay valid
// until then. No lock: a string is used by one thread at a time.
// Conversion failures throw UTL_Exception (1, 9: narrow to wide; 13, 14: wide to narrow).

#include <string>

class UTL_String {
public:
    static constexpr unsigned long npos = ~0ul;

    UTL_String();
    UTL_String(const char* text);
    UTL_String(const wchar_t* text);
    explicit UTL_String(int value);
    // Formatted into at most size bytes (narrow) or size wide characters (wide, with the
    // framework's wide format convention); a longer text is cut to fit.
    UTL_String(unsigned long size, const char* format, ...);
    UTL_String(unsigned long size, const wchar_t* format, ...);
    // loadString; throws UTL_Exception 7 when nothing was loaded and the last error is set.
    UTL_String(void* module, unsigned int id, int size);
    UTL_String(const UTL_String& other);
    UTL_String(UTL_String&& other) noexcept;
    virtual ~UTL_String();

    UTL_String& operator=(const UTL_String& other);
    UTL_String& operator=(UTL_String&& other) noexcept;
    // Takes the other's width and native text.
    void copy(const UTL_String& other);

    // Loads text number id (at most size characters) through the module's "VRLoadStringW";
    // returns the new length. Throws UTL_Exception 2 for a null module or a size below 1.
    // Without that function the last error becomes 2 and the result is 0.
    unsigned long loadString(void* module, unsigned int id, int size);
    // Empty, width 1.
    void reset();

    const wchar_t* w_str() const;
    const char* c_str() const;
    long width() const { return m_width; }
    // Characters of the native form.
    unsigned long length() const { return m_length; }
    // unit 4: wide characters, unit 1: narrow bytes (the other form counted by conversion).
    unsigned long length(unsigned long unit) const;
    int atoi() const;
    void print() const {}

    // A new string in this string's width.
    UTL_String concat(const UTL_String& other) const;
    UTL_String operator+(const UTL_String& other) const { return concat(other); }
    UTL_String& operator+=(const UTL_String& other);
    // Native characters from pos, at most n; empty (width 1) when pos is beyond the length.
    UTL_String substr(unsigned long pos, unsigned long n) const;

    // Equal when both are empty; strings of one width compare their native text, of different
    // widths their narrow forms.
    bool operator==(const UTL_String& other) const;
    // In this string's width.
    bool operator<(const UTL_String& other) const;
    // Prefix test, like startsWith.
    bool operator<=(const UTL_String& other) const { return startsWith(other); }
    bool startsWith(const UTL_String& other) const;
    bool endsWith(const UTL_String& other) const;
    // With count and start 0: full equality of the narrow forms. Otherwise compares n
    // characters from start, n being the length limited by count (when not 0) and by the
    // other's length; start beyond n counts as 0.
    bool equal(const UTL_String& other, unsigned int count, unsigned int start) const;
    bool equal(const char* other, unsigned int count, unsigned int start) const;

    // Positions are native characters for strings, narrow bytes for char, wide characters for
    // wchar_t; npos when not found. findLastOf gives the last position not before pos.
    unsigned long findFirstOf(const UTL_String& other, unsigned long pos) const;
    unsigned long findLastOf(const UTL_String& other, unsigned long pos) const;
    unsigned long findFirstOf(char c, unsigned long pos) const;
    unsigned long findLastOf(char c, unsigned long pos) const;
    unsigned long findFirstOf(wchar_t c, unsigned long pos) const;
    unsigned long findLastOf(wchar_t c, unsigned long pos) const;

    // The text between enclosing double quotes, else a copy.
    UTL_String unQuote() const;
    // Cut at the first occurrence of the first marker character (in the set's order) that occurs.
    UTL_String TrimComment(const UTL_String& markers) const;
    // Without leading and trailing tabs, line feeds and blanks.
    UTL_String TrimWhitespace() const;
    // The narrow text with each byte's case changed.
    UTL_String lowercase() const;
    UTL_String uppercase() const;
    // A backslash before every character that is in specials.
    UTL_String escape(const UTL_String& specials) const;
    // "?" one character, "*" any run; narrow forms, case-sensitive.
    bool wildcardMatch(const UTL_String& pattern) const;

protected:
    void setNarrow(std::string text);
    void setWide(std::wstring text);
    const std::string& narrow() const;
    const std::wstring& wide() const;

private:
    // Each holds the native text or, for the other width, the converted copy (when m_converted).
    mutable std::wstring m_wide;
    mutable std::string m_narrow;
    unsigned long m_length;
    long m_width;
    mutable bool m_converted;
};

UTL_String operator+(const char* left, const UTL_String& right);
UTL_String operator+(const wchar_t* left, const UTL_String& right);
