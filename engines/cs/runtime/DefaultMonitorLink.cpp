#include "cs/runtime/DefaultMonitorLink.h"

namespace corvane {

namespace {

// Constant-initialised, so a registration made during static initialisation finds it; set then
// and only read afterwards.
constinit DefaultMonitorLink::Provider g_provider = nullptr;

} // namespace

void DefaultMonitorLink::provide(Provider provider)
{
    g_provider = provider;
}

bool DefaultMonitorLink::visit(Visit visit, void* context)
{
    return g_provider != nullptr && g_provider(visit, context);
}

DefaultMonitorRegistration::DefaultMonitorRegistration(DefaultMonitorLink::Provider provider)
{
    DefaultMonitorLink::provide(provider);
}

} // namespace corvane
