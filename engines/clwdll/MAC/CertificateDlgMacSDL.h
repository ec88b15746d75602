#pragma once
// The certificate viewer: a window that shows to whom and by whom the host's certificate was
// issued and how long it is valid, every field of its printed form in a table, and the selected
// field's whole value below. The security alert opens it and closes it; all of it runs on the
// main thread.

#include "clwdll/MAC/CertificateText.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ScrollText;
class Table;
class Window;
} // namespace ui

// What the viewer asks of the alert that opened it.
class CertificateViewerOwner {
public:
    virtual ~CertificateViewerOwner() = default;
    // The viewer is done (OK or its close box): the owner calls closeDialog and deletes it.
    virtual void closeViewDlg() = 0;
    // INSTALL was pressed.
    virtual void onInstall() = 0;
};

class CertificateDlgMacSDL {
public:
    // Open, with nothing parsed; becomes g_certDlg.
    CertificateDlgMacSDL();
    // Closes the window when still open; g_certDlg forgets it.
    virtual ~CertificateDlgMacSDL();
    CertificateDlgMacSDL(CertificateDlgMacSDL const&) = delete;
    CertificateDlgMacSDL& operator=(CertificateDlgMacSDL const&) = delete;

    // Parses the file (not owned; none: an empty table) and builds the window; false when the
    // window cannot be made.
    bool initialize(CertificateViewerOwner* owner, FILE* file);
    bool display();
    // Raises the window.
    void activate();
    // Frees the pairs and destroys the window.
    bool closeDialog();
    void onOk();
    void onInstall();
    void onClose();

    bool isOpen() const { return m_open; }
    tagCertPairList const* pairs() const { return m_pairs; }
    std::shared_ptr<ui::Window> const& window() const { return m_window; }

private:
    CertificateViewerOwner* m_owner = nullptr;
    FILE* m_file = nullptr;
    tagCertPairList* m_pairs = nullptr;
    bool m_open = true;
    std::shared_ptr<ui::Window> m_window;
};

// The viewer's handlers: its buttons' action and its window's close.
class SDL_CERTDLG_ControlHandler {
public:
    // "OK" and "INSTALL" (identifiers) reach the viewer.
    static void buttonClicked(ui::Button& sender);
    void windowWillClose();
    // The table's rows and cells, and its selection shown in the value view.
    int numberOfRows() const;
    std::string objectValue(std::string const& column, int row) const;
    void selectionDidChange(std::optional<int> row);
};

// The viewer last constructed, which the handlers reach.
extern CertificateDlgMacSDL* g_certDlg;
extern SDL_CERTDLG_ControlHandler* g_SDLCERT_controlHandler;
// The fields' table and the value view while the window is open.
extern ui::Table* g_fieldTableView;
extern ui::ScrollText* g_dataTextView;
