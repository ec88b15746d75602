/*
 * Shows and closes the reconnect box and lets its button cut the attempts short.
 * nativeReconnectMessageBox registers the counter before it builds the window, and a non-null
 * g_reconnectDlg marks a box as shown. The button writes through the registered counter pointer,
 * which is dropped once it has been used or the box closes.
 */
#include "clwdll/MAC/ReconnectMessageBox.h"

#include "clwdll/ReconnectGiveUp.h"
#include "pbr/VRpbr.h"
#include "platform/bundle/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

std::shared_ptr<ui::Window> g_reconnectDlg;
int* g_reconnectCount = nullptr;
int g_maxReconnectCount = 0;

namespace {

std::string applicationIconPath()
{
    return Bundle::resourceDirectory() + "/AppIcon.bmp";
}

void forgetCounter()
{
    g_reconnectCount = nullptr;
    g_maxReconnectCount = 0;
}

void showBox(char const* text)
{
    auto window = ui::Window::create(reconnectBoxTitle(VRpbr::getProductBrander(0)), 400, 130, false);
    window->add<ui::Image>(ui::Frame{15, 80, 35, 35}, applicationIconPath());
    auto& cancel = window->add<ui::Button>(ui::Frame{285, 15, 100, 40}, "CANCEL", "Cancel");
    cancel.setAction(&ReconnectMessageBox_ControlHandler::buttonClicked);
    window->add<ui::Label>(ui::Frame{60, 65, 320, 50}, text != nullptr ? text : "");
    window->show();
    // Set last, so a window that fails on the way leaves the global null and a later request can
    // try again.
    g_reconnectDlg = std::move(window);
}

} // namespace

std::string reconnectBoxTitle(VRpbr* brander)
{
    if (brander == nullptr)
        return "Dropped Connection";
    // Missing names become empty text, because a std::string cannot be built from a null pointer.
    char const* firm = brander->getString(VRpbr::FirmShortName);
    char const* product = brander->getString(VRpbr::ProductName);
    return std::string(firm != nullptr ? firm : "") + " " + (product != nullptr ? product : "");
}

void nativeReconnectMessageBox(bool show, char* text, int* counter, int max)
{
    // Returns when the wanted state already holds: show with a box gives true == true, hide
    // without one false == false.
    if (show == (g_reconnectDlg != nullptr))
        return;
    if (!show) {
        forgetCounter();
        // Moving empties the global before close runs, while the local reference keeps the window
        // alive until the return.
        std::shared_ptr<ui::Window> const box = std::move(g_reconnectDlg);
        box->close();
        return;
    }
    g_reconnectCount = counter;
    g_maxReconnectCount = max;
    try {
        showBox(text);
    } catch (std::runtime_error const& failure) {
        std::fprintf(stderr, "The reconnect box cannot be shown: %s\n", failure.what());
        forgetCounter();
    }
}

void ReconnectMessageBox_ControlHandler::buttonClicked(ui::Button& sender)
{
    if (sender.identifier() != "CANCEL")
        return;
    if (g_reconnectCount != nullptr) {
        // With a maximum of 5 the shared counter jumps to 5, whatever it had reached.
        std::atomic_ref<int>(*g_reconnectCount).store(g_maxReconnectCount);
        forgetCounter();
    }
    ReconnectGiveUp::instance().raise();
    sender.setTitle("Canceling");
    sender.setEnabled(false);
}
