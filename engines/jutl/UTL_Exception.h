#pragma once
// Exception of the string and platform layer: a numeric code and nothing else.

#include <exception>

class UTL_Exception : public std::exception {
public:
    explicit UTL_Exception(int code) noexcept;

    int getCode() const noexcept { return m_code; }

    // "UTL_Exception <code>".
    const char* what() const noexcept override { return m_text; }

private:
    int m_code;
    char m_text[32];
};
