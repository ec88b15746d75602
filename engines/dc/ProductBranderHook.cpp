/*
 * Holds one process-wide getter in an atomic, so threads may set and read it concurrently.
 */
#include "dc/ProductBranderHook.h"

#include <atomic>

namespace {
std::atomic<DCBranderStringGetter> installed{nullptr};
}

void SetDCBranderStringGetter(DCBranderStringGetter getter) { installed.store(getter); }

DCBranderStringGetter GetDCBranderStringGetter() { return installed.load(); }
