/*
 * Discards its output: the constructor ignores the socket info, and the writes and close have
 * empty bodies, so callers see no error.
 */
#include "cs/bridge/DuplicatedSocketOutputStream.h"

DuplicatedSocketOutputStream::DuplicatedSocketOutputStream(DuplicatedSocketInfo const*) {}

void DuplicatedSocketOutputStream::write(unsigned char) {}

void DuplicatedSocketOutputStream::write(unsigned char const*, int) {}

void DuplicatedSocketOutputStream::write(unsigned char const*, int, int) {}

void DuplicatedSocketOutputStream::duplicatedSocketWrite(unsigned char const*, int, int) {}

void DuplicatedSocketOutputStream::close() {}
