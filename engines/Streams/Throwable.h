#pragma once
// Root of the stream library's exception tree: a narrow text message that the object owns.
// Every exception of the library is thrown by value and caught by reference; only raise()
// throws a pointer.

#include <memory>

class Throwable {
public:
    // The message is copied; null gives no message.
    explicit Throwable(const char* message = nullptr);
    Throwable(const Throwable& other);
    Throwable& operator=(const Throwable& other);
    virtual ~Throwable();

    // The message, or null when there is none.
    const char* getMessage() const { return m_message.get(); }
    void setMessage(const char* message);

    // Throws a pointer to this object (type Throwable*); the object must outlive the handler.
    [[noreturn]] void raise();

private:
    std::unique_ptr<char[]> m_message;
};

class Error : public Throwable {
public:
    using Throwable::Throwable;
};

class OutOfMemoryError : public Error {
public:
    using Error::Error;
};
