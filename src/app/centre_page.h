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
    TLineArrySonForm *panel() const { return m_panel; }
    PanelFileDialogs &panelFiles() const { return *m_panelFiles; }
    HomePage *homePage() const { return m_homePage; }
    LinkController &linkControl() const { return *m_linkControl; }
    TCenterForm *centreForm() const;
    // "HX-9UPDATE": the control centre's own firmware form, with the polling held.
    void openCentreUpdate();
    show::FirmwareBatchWindow *firmwareBatch() const { return m_firmwareBatch; }
    void openFirmwareBatch();

    // In view: CONNECT acts on this centre and the tool bar shows its link.
    void setShown(bool shown);
    Lamp lamp() const;
    // The name the captions of its windows end with (" - Delay 1"); empty: none, as with a
    // site of one centre.
    void setCaptionName(const QString &name);
    // Another window of this centre whose caption names it.
    void addCaptioned(QWidget *window);

signals:
    void lampChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildPages();
    void placeReceivers();
    void bindStatus();
    void addFirmwareBatch(QWidget *window);
    // " - Delay 1", or empty without a name.
    QString captionSuffix() const;
    void retitle(QWidget *window, const QString &title);

    centre::ControlCentre &m_centre;
    CentreStatus &m_status;
    LinkController *m_linkControl;
    QTabWidget *m_pages;
    HomePage *m_homePage;
    TLineArrySonForm *m_panel;
    std::unique_ptr<PanelFileDialogs> m_panelFiles;
    CentreUpdate *m_update;
    show::FirmwareBatchWindow *m_firmwareBatch;
    QString m_captionName;
    std::vector<QPointer<QWidget>> m_captioned;
    bool m_naming = false; // the caption is being set here
};

// The lamp a centre's tab carries, drawn: green online, amber while connecting, red when the
// link was lost, grey offline.
QColor lampColour(CentrePage::Lamp lamp);
