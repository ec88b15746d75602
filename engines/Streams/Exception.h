#pragma once
// The stream library's failures without a finer class, and their argument and data kin.

#include "Streams/Throwable.h"

class Exception : public Throwable {
public:
    using Throwable::Throwable;
};

class DataFormatException : public Exception {
public:
    using Exception::Exception;
};

class IllegalArgumentException : public Exception {
public:
    using Exception::Exception;
};

class NullPointerException : public Exception {
public:
    using Exception::Exception;
};

class IndexOutOfBoundsException : public Exception {
public:
    using Exception::Exception;
};

class ArrayIndexOutOfBoundsException : public IndexOutOfBoundsException {
public:
    using IndexOutOfBoundsException::IndexOutOfBoundsException;
    // "Array index out of range: <index>".
    explicit ArrayIndexOutOfBoundsException(int index);
};

class StringIndexOutOfBoundsException : public IndexOutOfBoundsException {
public:
    using IndexOutOfBoundsException::IndexOutOfBoundsException;
    // "String index out of range: <index>".
    explicit StringIndexOutOfBoundsException(int index);
};
