/*
 * Hands out the process-wide manager pointer, which starts as null; the logging functions take
 * their text and do nothing.
 */
#include "cs/ClientLogManager.h"

namespace {

ClientLogManager* g_manager = nullptr;

} // namespace

ClientLogManager* ClientLogManager::getManager()
{
    return g_manager;
}

void ClientLogManager::logMessage(const wchar_t*) {}

void ClientLogManager::logMessage(const char*) {}

void ClientLogManager::logProgMonMessage(const wchar_t*) {}
