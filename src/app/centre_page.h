#pragma once

#include "status_line.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CentreStatus;
class CentreUpdate;
class HomePage;
class LinkController;
class MainToolBar;
class PanelFileDialogs;
class QTabWidget;
class TCenterForm;
class TLineArrySonForm;
namespace centre {
class ControlCentre;
}
namespace show {
class FirmwareBatchWindow;
}

// One control centre's part of the main window: its pages (the hidden home page and the
// panel with its editors), the panel file dialogs, the link controller with its lost-link bar,
// the centre's own firmware update form and the firmware window for many cabinets. The frames
// its link receives go to its own editors and forms. The tool bar and the status line show it
// while it is in view.
//
// The link controller, the lamp and the status line follow the centre from the start; the
// pages and windows are built the first time the centre is in view or one of them is asked
// for, so that a site of several centres starts at the cost of the one shown. Until then the
// group settings the device editor shows take the centre's frames without it.
class CentrePage : public QWidget
{
    Q_OBJECT
public:
    // What the tab's lamp shows of the link.
    enum class Lamp { Offline, Connecting, Online, Lost };

    // `status`: the centre's part of the status line; `window`: the main window, which its
    // dialogs are modal to.
    CentrePage(centre::ControlCentre &centre, CentreStatus &status, MainToolBar &bar,
        StatusLine::Clock clock, QWidget *window);
    ~CentrePage() override;

    centre::ControlCentre &centre() const { return m_centre; }
    CentreStatus &status() const { return m_status; }
    LinkController &linkControl() const { return *m_linkControl; }
    // The pages and windows below are built on the first call of any of them.
    TLineArrySonForm *panel();
    PanelFileDialogs &panelFiles();
    HomePage *homePage();
    TCenterForm *centreForm();
    // "HX-9UPDATE": the control centre's own firmware form, with the polling held.
    void openCentreUpdate();
    show::FirmwareBatchWindow *firmwareBatch();
    void openFirmwareBatch();
    // Whether the pages and windows are built.
    bool isBuilt() const { return m_pages != nullptr; }

    // In view: CONNECT acts on this centre and the tool bar shows its link; the pages are
    // built if they are not yet.
    void setShown(bool shown);
    Lamp lamp() const;
    // The name the captions of its windows end with (" - Delay 1"); empty: none, as with a
    // site of one centre.
    void setCaptionName(const QString &name);
    // Another window of this centre whose caption names it.
    void addCaptioned(QWidget *window);

signals:
    void lampChanged();
    // The pages and windows are built: the main window joins them to its own pieces.
    void built();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void buildPages();
    void placeReceivers();
    void bindStatus();
    void bindPanelStatus();
    void addFirmwareBatch();
    // " - Delay 1", or empty without a name.
    QString captionSuffix() const;
    void retitle(QWidget *window, const QString &title);

    centre::ControlCentre &m_centre;
    CentreStatus &m_status;
    QWidget *m_window;
    LinkController *m_linkControl;
    QTabWidget *m_pages = nullptr;
    HomePage *m_homePage = nullptr;
    TLineArrySonForm *m_panel = nullptr;
    std::unique_ptr<PanelFileDialogs> m_panelFiles;
    CentreUpdate *m_update = nullptr;
    show::FirmwareBatchWindow *m_firmwareBatch = nullptr;
    QString m_captionName;
    std::vector<QPointer<QWidget>> m_captioned;
    bool m_naming = false; // the caption is being set here
};

// The lamp a centre's tab carries, drawn: green online, amber while connecting, red when the
// link was lost, grey offline.
QColor lampColour(CentrePage::Lamp lamp);
