/*
 * Shows a parsed certificate in a window with four summary lines, a table of fields and a text
 * view for the selected value. initialize parses the file and builds the window, display shows it,
 * and closeDialog releases the pairs and the window. The control callbacks carry no dialog
 * pointer: they go through the global handler, which finds the current dialog in g_certDlg. User
 * actions are passed on to the owner, and m_open keeps the owner from being told twice about one
 * closing.
 */
#include "clwdll/MAC/CertificateDlgMacSDL.h"

#include "clwdll/MAC/DialogText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollText.h"
#include "platform/ui/Table.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <tuple>

// The most recently constructed dialog, which is the one the control callbacks act on.
CertificateDlgMacSDL* g_certDlg = nullptr;
SDL_CERTDLG_ControlHandler* g_SDLCERT_controlHandler = nullptr;
// This and the text view pointer below refer to controls owned by the window, so closeDialog
// clears them before the window goes.
ui::Table* g_fieldTableView = nullptr;
ui::ScrollText* g_dataTextView = nullptr;

namespace {

// The texts the four information lines show, taken from the pairs (the last of equal names).
struct CertificateSummary {
    std::string issuedTo;
    std::string issuedBy;
    std::string validFrom;
    std::string validTo;
};

std::string commonNameOf(std::string value)
{
    // The value was taken by copy, so getCN works on a private text; the result is copied into a
    // string before that text is gone.
    char const* name = getCN(value.data());
    return name != nullptr ? name : "";
}

// The value up to its first line end, leading blanks and tabs skipped.
std::string firstLineOf(std::string const& value)
{
    std::size_t const start = value.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    // For "  Jan 1" and a line end, start is 2 and the line end is at 7, giving 5 characters.
    // Without a line end the count is huge and substr stops at the end of the text.
    return value.substr(start, value.find('\n', start) - start);
}

CertificateSummary summaryOf(tagCertPairList const* list)
{
    std::map<std::string, std::string> last;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
        last[list->pairs[i].name] = list->pairs[i].value;
    // Looking up a missing name in the map yields an empty string, so an absent field leaves its
    // line with the label alone.
    return {commonNameOf(last["Subject"]), commonNameOf(last["Issuer"]), firstLineOf(last["Not Before"]),
            firstLineOf(last["Not After"])};
}

std::string infoLine(char const* key, std::string const& value)
{
    return value.empty() ? dialogText(key) : dialogText(key) + "   " + value;
}

} // namespace

CertificateDlgMacSDL::CertificateDlgMacSDL()
{
    g_certDlg = this;
}

CertificateDlgMacSDL::~CertificateDlgMacSDL()
{
    if (m_window)
        closeDialog();
    // Needed for a dialog that parsed pairs but never got a window, since closeDialog is skipped
    // then.
    DestoryPairList(&m_pairs);
    // A newer dialog may have taken over the global, and its entry must stay.
    if (g_certDlg == this)
        g_certDlg = nullptr;
}

bool CertificateDlgMacSDL::initialize(CertificateViewerOwner* owner, FILE* file)
{
    m_owner = owner;
    m_file = file;
    if (m_file != nullptr)
        ParseCert(&m_pairs, m_file);
    CertificateSummary const summary = summaryOf(m_pairs);
    // Static, because the callbacks reach the handler through a global pointer that outlives this
    // call.
    static SDL_CERTDLG_ControlHandler handler;
    g_SDLCERT_controlHandler = &handler;
    try {
        auto window = ui::Window::create(dialogText("SSL_View_Title"), 500, 500, true);
        window->add<ui::Button>(ui::Frame{25, 20, 85, 25}, "OK", dialogText("SSL_View_OK"))
            .setAction(&SDL_CERTDLG_ControlHandler::buttonClicked);
        window->add<ui::Button>(ui::Frame{330, 20, 148, 25}, "INSTALL", dialogText("SSL_View_INSTALL"))
            .setAction(&SDL_CERTDLG_ControlHandler::buttonClicked);
        for (auto const& [y, key, value] : {std::tuple{470, "SSL_View_IssuedTo", &summary.issuedTo},
                                            std::tuple{435, "SSL_View_IssuedBy", &summary.issuedBy},
                                            std::tuple{400, "SSL_View_ValidFrom", &summary.validFrom},
                                            std::tuple{365, "SSL_View_ValidTo", &summary.validTo}})
            window->add<ui::Label>(ui::Frame{20, y, 480, 25}, infoLine(key, *value));
        auto& table = window->add<ui::Table>(
            ui::Frame{20, 225, 460, 125},
            std::vector<ui::Table::Column>{{"Field", dialogText("SSL_View_Field"), 229},
                                           {"Value", dialogText("SSL_View_Value"), 229}});
        // The callbacks look the handler up when they run instead of capturing this dialog.
        table.setCellText([](std::string const& column, int row) { return g_SDLCERT_controlHandler->objectValue(column, row); });
        table.setSelectionChanged([](std::optional<int> row) { g_SDLCERT_controlHandler->selectionDidChange(row); });
        window->add<ui::Label>(ui::Frame{20, 180, 460, 20}, dialogText("SSL_View_Data"));
        g_dataTextView = &window->add<ui::ScrollText>(ui::Frame{20, 60, 460, 115});
        g_fieldTableView = &table;
        window->setCloseHandler([] { g_SDLCERT_controlHandler->windowWillClose(); });
        // Set only once everything is built, so a failure on the way leaves no window for display
        // or activate to show.
        m_window = std::move(window);
    } catch (std::runtime_error const& failure) {
        std::fprintf(stderr, "The certificate viewer cannot be shown: %s\n", failure.what());
        return false;
    }
    // The table is told its row count only now, after the pairs have been parsed; the cell texts
    // are fetched through objectValue.
    g_fieldTableView->reloadData(handler.numberOfRows());
    return true;
}

bool CertificateDlgMacSDL::display()
{
    if (m_window)
        m_window->show();
    return true;
}

void CertificateDlgMacSDL::activate()
{
    if (m_window)
        m_window->show();
}

bool CertificateDlgMacSDL::closeDialog()
{
    // Cleared before the window closes, so that the close handler ends in onClose without calling
    // the owner again.
    m_open = false;
    DestoryPairList(&m_pairs);
    g_fieldTableView = nullptr;
    g_dataTextView = nullptr;
    // Moving the pointer out empties m_window before close runs, so a nested call finds no window
    // to close twice. The local pointer keeps the window alive until close has returned.
    if (std::shared_ptr<ui::Window> const window = std::move(m_window))
        window->close();
    return true;
}

void CertificateDlgMacSDL::onOk()
{
    // The owner may close the window in response; with m_open already false, that closing is not
    // reported a second time.
    m_open = false;
    if (m_owner != nullptr)
        m_owner->closeViewDlg();
}

void CertificateDlgMacSDL::onInstall()
{
    // m_open stays as it is, because installing does not by itself end the dialog.
    if (m_owner != nullptr)
        m_owner->onInstall();
}

void CertificateDlgMacSDL::onClose()
{
    // Gets past this test only when the window is closed directly, not through OK or closeDialog.
    if (!m_open)
        return;
    m_open = false;
    if (m_owner != nullptr)
        m_owner->closeViewDlg();
}

void SDL_CERTDLG_ControlHandler::buttonClicked(ui::Button& sender)
{
    if (g_certDlg == nullptr)
        return;
    if (sender.identifier() == "OK")
        g_certDlg->onOk();
    else if (sender.identifier() == "INSTALL")
        g_certDlg->onInstall();
}

void SDL_CERTDLG_ControlHandler::windowWillClose()
{
    if (g_certDlg != nullptr)
        g_certDlg->onClose();
}

int SDL_CERTDLG_ControlHandler::numberOfRows() const
{
    tagCertPairList const* pairs = g_certDlg != nullptr ? g_certDlg->pairs() : nullptr;
    return pairs != nullptr ? pairs->count() : 0;
}

std::string SDL_CERTDLG_ControlHandler::objectValue(std::string const& column, int row) const
{
    // numberOfRows is 0 without a dialog or pairs, so this test also protects the pointers
    // followed below.
    if (row < 0 || row >= numberOfRows())
        return "";
    tagCertPair const& pair = g_certDlg->pairs()->pairs[static_cast<std::size_t>(row)];
    // Every column other than "Field" shows the value.
    return column == "Field" ? pair.name : pair.value;
}

void SDL_CERTDLG_ControlHandler::selectionDidChange(std::optional<int> row)
{
    // An empty selection clears the text view. The null test covers changes that arrive while no
    // view exists.
    if (g_dataTextView != nullptr)
        g_dataTextView->setText(row ? objectValue("Value", *row) : std::string());
}
