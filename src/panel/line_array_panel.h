#pragma once

#include "copy_session.h"
#include "editor/editor_model.h"
#include "panel_model.h"

#include <functional>
#include <memory>

#include <QTimer>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

namespace centre {
class ControlCentre;
enum class LinkState;
} // namespace centre
namespace edit {
class EditHistory;
class HistoryControls;
} // namespace edit
namespace factory {
class FactorySnapshots;
}
namespace firmware {
class FirmwareDialogue;
}

class ControlCentreLink;
class NoticeBar;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class TTFrame_Line;
class TFactoryLine_Array;
class TLine_Array;
class TMainForm;

// The line-array panel: four columns of cabinet frames drawn from the control centre's panel
// model, redrawn on its change signals; the operator's mutes, groups, names and layout go to
// the centre's actions; panel files.
class TLineArrySonForm : public QWidget
{
    Q_OBJECT
public:
    explicit TLineArrySonForm(centre::ControlCentre &centre, QWidget *parent = nullptr);
    ~TLineArrySonForm() override;
    // Draws what the centre holds (a column for each line on the panel, its frames and looks)
    // and follows its open link: the panel is built empty and drawn once, whenever its centre
    // was laid out or connected.
    void catchUp();

    centre::ControlCentre &centre() { return m_centre; }
    PanelModel &model() { return m_model; }
    EditorModel &editor() { return m_editor; }
    TLine_Array *editorWindow() const { return m_editorWindow; }
    // The factory editor, created hidden with the device editor, which asks for it.
    TFactoryLine_Array *factoryWindow() const { return m_factoryWindow; }
    TMainForm *firmwareForm() const { return m_firmwareForm; }
    // The device firmware form's dialogue with the cabinets, which takes their frames.
    firmware::FirmwareDialogue &firmwareDialogue();
    // The factory editor's settings of each cabinet.
    factory::FactorySnapshots &factorySnapshots();
    // The installation's one undo history: both editors' edits and the panel's renames and
    // mutes; its keys work on the panel and in both editors.
    edit::EditHistory &history() { return *m_history; }
    // Its keys on the panel and in both editors, and its window.
    edit::HistoryControls &historyControls() { return *m_historyControls; }

    // Lines and frames.
    void NewLine(int n);
    void ClearAllLines(); // every column and frame gone, the lines empty
    bool AddDeviceFrame(int line);
    // The frames of the line as many as the model's count.
    void fitFrames(int line);
    TTFrame_Line *frame(int line, int position) const;
    QWidget *column(int line) const; // the device column AccessPointx<n>
    QWidget *columnPanel(int line) const; // AccessPointxPanle<n>
    QPushButton *lineMuteButton(int line) const;
    QPushButton *lineLetter(int line) const;
    QLabel *headerLabel(int line, int tag) const;
    int columnScroll(int line) const;
    // "Compact view": smaller frames, so that a whole line fits a low screen; remembered
    // between runs.
    QAction *compactViewAction() const { return m_compactAction; }
    void setCompactView(bool compact);
    bool compactView() const { return m_compact; }

    // Menus, as the operator uses them.
    void chooseColumn(int line);
    void lineMenu(int count); // "1PCS" .. "12PCS" on the current column
    void setContext(int line, int device);
    void removeDevice(); // "Remove Device"
    void removeAllDevices(); // "Remove All Device"
    void addDevice(); // "Add Device"
    void rename(const QString &name); // "OK" of the rename dialog
    void renameDialog();
    void copyFactorySetting(); // "Copy Factory Setting"
    void copyGroupSetting(); // "Copy Group Setting "
    void pasteOnto(int line, int device); // a click on a face while a copy mode is on
    CopySession &copySession() { return m_copy; }
    void endCopyMode(); // Esc, the bar's button, the link, a load
    NoticeBar *copyModeBar() const { return m_copyBar; }
    void firmwareUpdate(); // "Fireware Updata"
    void checkGroup(); // "Check group": of the cabinet the menu was opened on
    // The centre reads every cabinet of `group` on `line` that answers, then marks the group
    // or clears its mark by what they hold; the frames show the marks, a group that disagrees
    // is raised on the status line. Nothing while offline or while a check runs.
    void checkGroupOf(int line, int group);
    // After an edit of a marked group, its cabinets are read again once the edits have rested
    // this long (default 1000 ms).
    void setGroupRecheckDelay(int ms) { m_groupRecheck.setInterval(ms); }

    // What the editors' Reconnect buttons do while the link is down.
    void setReconnect(const std::function<void()> &reconnect);
    void EnablePolling(bool on);
    // While a firmware form or window is open or a show is sent nothing polls (no online
    // check, no status poll), and no reply starts either again; releasing the last hold starts
    // both.
    void holdPolling(bool held);
    bool pollingHeld() const;
    bool pollingEnabled() const;
    void setOnlineCheckInterval(int ms);
    int onlineCheckInterval() const;
    // "Watch every cabinet" (remembered, on at first): the timed status polls name the online
    // cabinets in turn, sharing them with the cabinet open in the editor.
    void setWatchEveryCabinet(bool on);
    bool watchEveryCabinet() const;
    // The remembered choice, which every centre takes when it is added.
    static bool rememberedWatchEveryCabinet();

    // Device operations.
    void deviceMute(int line, int device);
    void lineMute(int line);
    void OpenDeviceEditor(int line, int device);
    void groupAssign(int line, int device, int group);
    void SyncEditorAddress();

    // Panel files.
    bool saveAs(const QString &file); // false after "Sorry Save err!"
    void SavePanelToCurrentFile();
    bool load(const QString &file); // false after "File ERRO"
    QString panelFile() const;
    // The panel and the home page as a panel image, as a save writes it.
    protocol::Load_AllParameter panelImage() const;
    // Lays the panel out from an image (a loaded file or show): the online check and the
    // status poll rest meanwhile, a copy mode ends, and while connected the cabinets are asked
    // who answers.
    void openLayout(const protocol::Load_AllParameter &image,
        const std::vector<protocol::CabinetTexts> &texts = {});
    // The operator changed what a panel file keeps since it was loaded or saved.
    bool unsavedEdits() const;

signals:
    void panelFileKnown();
    void homePageLoaded();
    // For the status line: something the operator did on the panel finished, or went wrong
    // (the centre's own alarms come from the centre).
    void actionDone(const QString &what);
    void alarmRaised(const QString &what);
    // The cabinet menu asks for the firmware window for many cabinets.
    void firmwareBatchRequested();
    // The operator changed the installation on the panel: its layout, a name, a group, a
    // mute, or settings pasted from another cabinet or group.
    void installationEdited();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    // A line's column, drawn from the model as it stands.
    void buildColumn(int n);
    // A column with its frames for every line on the panel.
    void drawColumns();
    void buildMenus();
    // Columns and frames anew from the model (a layout was opened).
    void rebuildLayout();
    void removeColumns();
    // A new frame at the position, wired to the panel's actions.
    void makeFrame(int line, int position);
    // The factory editor follows the device editor: opened, readdressed, given the recalled
    // path mutes and closed on its signals.
    void joinEditors();
    // The history's keys on the panel and in both editors.
    void joinHistory();
    // Check group, and the reading again after an edit of a marked group.
    void joinGroupCheck();
    // The centre's news: the link, a cabinet, a line, the edited group.
    void followCentre();
    void linkChanged(centre::LinkState state);
    void linkUp();
    // `byOperator`: the operator disconnected; the editors' captions say so.
    void linkDown(bool byOperator);
    // A frame drawn afresh from the model's look of its cabinet.
    void drawFrame(int line, int device);
    // The device editor's Status and Sig/Clip lamps show the lamps of the cabinet it shows.
    void drawEditorLamps(int line, int device);
    // The device editor's captions, group and lamps for the cabinet it opens on, from the model.
    void showCabinetInEditor(int line, int device);
    // A line's Mute, letter and count warning from the model.
    void drawLine(int line);
    // Places the line columns on the page's width and height.
    void placeColumns();
    QAction *buildCompactViewAction();
    void scrollToFrame(int line, int position);
    void selectOnly(int line, int device);
    void drawAllFrames();
    // Copy mode on every frame: the hand-point cursor and the paste hint, or neither; the bar
    // naming the source shows while a mode is on.
    void setCopyMode(CopySession::Mode mode, CopySession::Source source = {});
    void buildCopyModeBar();
    void placeCopyModeBar();
    // Removing cabinets while connected asks first; false when the operator said No.
    bool confirmRemoval(const QString &question, const QString &caption);
    // Each frame's group mark, from the marks and the frame's group.
    void showGroupMarks();
    // The operator's confirmation of a paste onto (line, device) in `group`.
    bool confirmPaste(int line, int device, int group);
    // Runs `work` on every frame that exists, line by line.
    template<class Work> void forEachFrame(Work work)
    {
        for (int n = 1; n <= 4; ++n)
            for (TTFrame_Line *f : m_frames[std::size_t(n)])
                if (f)
                    work(f);
    }

    centre::ControlCentre &m_centre;
    ControlCentreLink *m_link;
    HomePageModel *m_home;
    PanelModel &m_model;
    EditorModel &m_editor;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
    std::array<QWidget *, 5> m_columnPanels {}, m_columns {};
    std::array<std::array<TTFrame_Line *, PanelModel::kSlots>, 5> m_frames {};
    QMenu *m_deviceMenu, *m_lineMenu;
    QAction *m_compactAction;
    bool m_compact = false;
    CopySession &m_copy; // the centre's
    NoticeBar *m_copyBar;
    QAction *m_endCopy;
    TLine_Array *m_editorWindow;
    TFactoryLine_Array *m_factoryWindow;
    TMainForm *m_firmwareForm;
    int m_currentLine = 1, m_contextLine = 1, m_contextDevice = 0;
    bool m_loading = false;
    edit::EditHistory *m_history = nullptr;
    edit::HistoryControls *m_historyControls = nullptr;
    QTimer m_groupRecheck;
};
