#pragma once

#include "show/show_comparison.h"

#include <QObject>

#include <memory>
#include <vector>

class ControlCentreLink;
class PanelModel;
class ShowCompareWindow;
class ShowFiles;
class TLineArrySonForm;
class QWidget;
namespace centre {
class ControlCentre;
}

// "Compare with a show...": the window that compares a show with the cabinets that answer;
// what a comparison read marks the panel's groups whose cabinets disagree, or clears them.
class ShowComparing : public QObject
{
    Q_OBJECT
public:
    // `owner` parents the messages; the window asks the link until this ends.
    ShowComparing(TLineArrySonForm &panel, ControlCentreLink &link, QWidget *owner);
    ~ShowComparing() override;

    // The cabinets of the panel that answer, with their groups and names.
    static std::vector<show::PresentCabinet> presentCabinets(const PanelModel &model);

    ShowCompareWindow *window() const { return m_window.get(); }
    // Compares the show open in `files` with the cabinets, or without one a show file the
    // operator chooses; offline it says to connect first.
    void compareClicked(ShowFiles &files);
    // Opens the window on `doc` (named `name`) and compares it with the cabinets.
    void compare(const show::ShowDocument &doc, const QString &name);

private:
    ControlCentreLink &m_link;
    QWidget *m_owner;
    // Outside the main window's family, so that it works beside an open editor.
    std::unique_ptr<ShowCompareWindow> m_window;
};
