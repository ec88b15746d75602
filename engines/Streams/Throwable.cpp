#include "Streams/Throwable.h"

#include <cstring>

namespace {

std::unique_ptr<char[]> copyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    return copy;
}

} // namespace

Throwable::Throwable(const char* message) : m_message(copyText(message)) {}

Throwable::Throwable(const Throwable& other) : m_message(copyText(other.getMessage())) {}

Throwable& Throwable::operator=(const Throwable& other)
{
    if (this != &other)
        m_message = copyText(other.getMessage());
    return *this;
}

Throwable::~Throwable() = default;

void Throwable::setMessage(const char* message)
{
    m_message = copyText(message);
}

void Throwable::raise()
{
    throw this;
}
