#pragma once

#include "show/show_comparison.h"
#include "show_files.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class PanelModel;
class ShowCompareWindow;
class QWidget;
namespace centre {
class ControlCentre;
class Site;
} // namespace centre

// "Compare with a show...": the window that compares a show with the cabinets that answer, on
// the centre in view or on every centre of the site; what a comparison read marks the groups
// whose cabinets disagree, or clears their marks.
class ShowComparing : public QObject
{
    Q_OBJECT
public:
    // `owner` parents the messages; the window asks the links until this ends.
    ShowComparing(centre::Site &site, QWidget *owner);
    ~ShowComparing() override;

    // The cabinets of the panel that answer, with their groups and names.
    static std::vector<show::PresentCabinet> presentCabinets(const PanelModel &model);

    ShowCompareWindow *window() const { return m_window.get(); }
    // The centre the main window shows; the first while unset.
    std::function<const centre::ControlCentre *()> centreInView;
    // Compares the show open in `files` with the cabinets, or without one a show file the
    // operator chooses; with no centre connected it says to connect first.
    void compareClicked(ShowFiles &files);
    // Opens the window on `site` (named `name`) and compares it with the cabinets of the
    // centres chosen in the window.
    void compare(const show::SiteShow &site, const QString &name);
    // A show just opened: compared with every centre.
    void compareOpened(const show::SiteShow &site, const QString &name);
    // A show of one centre, compared with the centre in view.
    void compare(const show::ShowDocument &doc, const QString &name);

private:
    // The window on the centre the main window shows.
    void chooseCentreInView();

    centre::Site &m_site;
    QWidget *m_owner;
    // Outside the main window's family, so that it works beside an open editor.
    std::unique_ptr<ShowCompareWindow> m_window;
};
