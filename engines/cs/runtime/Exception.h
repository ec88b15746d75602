#pragma once
// Framework exception: a numeric message code and no text of its own. Throwing one leaves the
// code as the thread's last error and records the formatted detail with the default logger.

#include <exception>

namespace corvane {

class Exception : public std::exception {
public:
    // Code 0; nothing recorded.
    Exception() noexcept = default;
    // Stores the code, makes it the calling thread's last error and records format with its
    // arguments (framework wide convention) as an Error with that id on the default logger;
    // recorded, not written. A null format records a message without text.
    Exception(unsigned int code, const wchar_t* format, ...);
    // Code 0. A format is recorded as an Error with id 0; the last error is not touched.
    explicit Exception(const wchar_t* format, ...);

    // "corvane::Exception" for every framework exception.
    const char* what() const noexcept override;

    unsigned int getMessageCode() const noexcept { return m_code; }

    // The calling thread's last error as the default program monitor keeps it (0 without one).
    static void setLastError(unsigned int code);
    static unsigned int getLastError();
    // The calling thread's system error number.
    static int getLastPlatformError();

private:
    unsigned int m_code = 0;
};

} // namespace corvane
