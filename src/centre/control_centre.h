#pragma once

#include "cabinet_reader.h"
#include "editor/editor_model.h"
#include "editor_feed.h"
#include "events/event_log.h"
#include "events/event_watcher.h"
#include "events/poll_turns.h"
#include "factory/factory_editor_model.h"
#include "factory/factory_editor_path.h"
#include "history/edit_history.h"
#include "link/link.h"
#include "link/net_client.h"
#include "link_holder.h"
#include "own_settings.h"
#include "panel/copy_session.h"
#include "panel/group_hold.h"
#include "panel/online_check.h"
#include "panel/panel_model.h"

#include "protocol/clock.h"
#include "protocol/parameter_files.h"
#include "show/firmware_batch.h"
#include "show/show_session.h"
#include "tuning/response_file.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace centre {

// What changed of a cabinet, as ControlCentre::cabinetChanged tells it (the bits combine).
enum CabinetChange : unsigned {
    CabinetReported = 1u << 0, // an enumeration reply: name, version, group, mute, presence
    CabinetStatus = 1u << 1, // a status reply: lamps, temperature, group
    CabinetMute = 1u << 2,
    CabinetGroup = 1u << 3,
    CabinetName = 1u << 4,
    CabinetPresence = 1u << 5, // answered, or judged absent by the online check
};

enum class LinkState { Offline, Connecting, Up, Lost, Failed };

class GroupCheck;
class ShowSend;
struct ShowSendRequest;

struct Options
{
    // The date and time the events are stamped with.
    std::function<QDateTime()> eventClock = &QDateTime::currentDateTime;
    // Times a link's first second: a link closed in it before any reply was refused.
    protocol::Clock linkClock = &protocol::steadyMs;
    // Where a colonnade-service on this computer tells which centres it holds.
    QString serviceStateFile = QString::fromLatin1(kServiceStateFile);
};

// One control centre: its link, the panel's model and the home page, the group settings
// (stored per line and group, with the edited cabinet's processors), the undo history, the
// event watcher and log; every received frame is decoded here once, and the operator's
// actions are its methods. It knows no window: the views call it and redraw on its signals,
// and several centres live side by side in one process.
class ControlCentre : public QObject, private protocol::FrameReceiver
{
    Q_OBJECT
public:
    explicit ControlCentre(Options options = {}, QObject *parent = nullptr);
    ~ControlCentre() override;

    // --- what it holds ---
    ControlCentreLink &link() { return m_link; }
    // The processors' client on the link's socket.
    protocol::Client &client() { return m_client; }
    PanelModel &panel() { return m_panel; }
    const PanelModel &panel() const { return m_panel; }
    HomePageModel &homePage() { return m_home; }
    EditorModel &groupSettings() { return m_editor; }
    // The factory settings: the edited cabinet's processors and the stored slot of each
    // cabinet.
    factory::FactoryEditorModel &factorySettings() { return m_factory; }
    // The factory editor's path: its edit rule, the factory frames taken at the link's
    // dispatch, whether the build takes them, the factory password given.
    factory::FactoryEditorPath &factoryPath() { return m_factoryPath; }
    // The copy mode and the pastes that wait for their confirmation.
    CopySession &copySession() { return m_copy; }
    // The show open in the program, and the stores a show fills and takes: each group's
    // stored settings and each cabinet's factory slot.
    show::ShowSession &openShow() { return m_show; }
    show::SettingsStores settingsStores() { return {m_editor.snapshots, m_factory.snapshots}; }
    // The firmware of many cabinets: its targets, images, options and rows.
    show::FirmwareBatch &firmwareBatch() { return m_batch; }
    const EditorModel &groupSettings() const { return m_editor; }
    // The settings the cabinet at (line, slot) holds as far as this centre knows: its group's
    // stored settings, or without a group its own as last known (nullptr: not known).
    const protocol::PresetParameter *cabinetSettings(int line, int slot) const;
    // Settings a show or a reading gave for the cabinet at (line, slot).
    void keepCabinetSettings(int line, int slot, const protocol::PresetParameter &settings);
    // Settings the cabinets of (line, group) were verified to hold (a show sent to them): the
    // group's stored settings take them, without a frame, and the editor shows them.
    void takeVerifiedGroupSettings(int line, int group, const protocol::PresetParameter &settings);
    edit::EditHistory &history() { return m_history; }
    events::EventLog &eventLog() { return m_eventLog; }
    events::EventWatcher &watcher() { return m_watcher; }
    bool connected() const { return m_link.isConnected(); }
    LinkState linkState() const { return m_state; }
    // Where the link was last opened to: "host:port".
    QString address() const;
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The cabinets that answer, as (line, slot).
    std::vector<std::pair<int, int>> presentCabinets() const;
    // What the replies told: the last cabinet that replied per line, and the status text
    // index of the last command received (-1: none yet).
    int lastDeviceId(int line) const;
    int lastCommand() const { return m_lastCommand; }
    bool firstReportPending() const { return m_firstReport; }
    bool lineMuteCheckPending() const { return m_checkmute.isActive(); }
    // Whether the link's last end was a loss: it was up and the operator did not end it.
    bool lastEndWasLoss() const { return m_lastEndWasLoss; }

    // --- reads of cabinets: one at a time on the link, each answered to who asked ---
    CabinetReader &reader() { return *m_reader; }
    // "Check group" and the group marks.
    GroupCheck &groupCheck() { return *m_groupCheck; }

    // --- the link ---
    void connectTo(const QString &host, quint16 port);
    // The operator ends the link: its end is no loss.
    void disconnectLink();

    // --- the operator's actions: each through the history, the event log and the link ---
    // "nPCS": frames 0..count-1 on the line (offline only: while connected the cabinets
    // give the layout). False when refused.
    bool layOutLine(int line, int count);
    // Every line as many frames as its enumeration counted.
    void layOutAsReported();
    void rename(int line, int slot, const QString &name);
    void assignGroup(int line, int slot, int group);
    void toggleCabinetMute(int line, int slot);
    void toggleLineMute(int line);
    // Every cabinet that answers takes `audioOn` (1 sound on, 0 muted): one line mute per line
    // that has one, one step of the history. Nothing while not connected. Returns the
    // cabinets it went to, as (line, slot).
    std::vector<std::pair<int, int>> muteAll(int audioOn);
    // Sets a block of the group `address.group` on `address.line`: its stored settings take
    // the value, its frame goes to cabinet `address.device`; one step of the history.
    void editGroupBlock(
        const edit::EditAddress &address, const edit::BlockId &block, const edit::BlockValue &v);
    // Sets a block of the factory settings of cabinet `address.device` on `address.line`
    // (group value `address.group`): its stored slot takes the value and, while connected,
    // the block's frame goes to it; the factory editor's processors follow when it edits that
    // cabinet. One step of the history.
    void editFactoryBlock(
        const edit::EditAddress &address, const edit::BlockId &block, const edit::BlockValue &v);

    // --- copy and paste ---
    // Copy mode "group" from cabinet (line, slot): while connected its recall reply fills the
    // editor's processors, offline its group's stored settings do. False when the cabinet is
    // not laid out or has no group.
    bool copyGroupSettings(int line, int slot);
    // Copy mode "factory" from cabinet (line, slot): while connected its recall reply fills
    // the factory processors, offline its stored slot does. False when it is not laid out.
    bool copyFactorySettings(int line, int slot);
    // Pastes what the copy mode holds onto cabinet (line, slot) and ends the mode: the group
    // settings go to the stored settings of the cabinet's group (and, connected, to the
    // group's paste target), the factory settings to the cabinet's own slot (and to it). A
    // paste sent waits for the cabinet's confirmation (CopySession::finished). False when
    // refused: no copy mode, a target without a group for group settings, or factory
    // settings not read from a cabinet or a file while connected.
    bool paste(int line, int slot);
    // The factory slot the centre keeps for cabinet (line, slot).
    factory::FPresetParameter &factorySlot(int line, int slot);

    // --- the firmware of many cabinets ---
    // Starts the batch as set up (targets picked, images chosen): nothing else polls while it
    // runs, and each target's start and result go to the event log. False when not connected
    // or already running.
    bool startFirmwareBatch();

    // --- sending a show (show_send.h): compares, sends what differs, reads back ---
    // False with the reason in `why` when it cannot start; the request's `done` hears the
    // outcome per cabinet.
    bool sendShow(ShowSendRequest request, QString *why = nullptr);
    ShowSend &showSend();
    // --- panel files: the layout, names, groups, mutes and the home page ---
    protocol::Load_AllParameter panelImage() const;
    // The file in use: the last saved or loaded; empty until one is.
    QString panelFile() const { return m_panelFile; }
    bool unsavedEdits() const { return m_panel.edited(); }
    // False with the reason in `why` when the file cannot be written or read.
    bool savePanelFile(const QString &file, QString *why = nullptr);
    bool loadPanelFile(const QString &file);
    // Lays the panel and the home page out from an image (a loaded file or show); `texts`
    // give names and versions whole. The polling rests meanwhile, and while connected the
    // cabinets are asked who answers.
    void openLayout(const protocol::Load_AllParameter &image,
        const std::vector<protocol::CabinetTexts> &texts = {});

    // The last step of the history undone, or the last undone done again.
    void undo() { m_history.stack().undo(); }
    void redo() { m_history.stack().redo(); }
    // The operator changed what a panel file keeps; a file now keeps what the panel shows.
    void markEdited();
    void markSaved();

    // --- polling: the online check on its timer (every 3 s unless a test sets its own) ---
    void enablePolling(bool on);
    // While a firmware form or window is open or a show is sent nothing polls (no online
    // check, no status poll), and no reply starts either again; releasing the last hold starts
    // both. Counted: a release without a hold changes nothing.
    void holdPolling(bool held);
    bool pollingHeld() const { return m_pollHolds > 0; }
    bool pollingEnabled() const { return m_onlineTimer.isActive(); }
    // The status polls (every 200 ms from the link's start until its end, with or without
    // windows): the cabinets in turn as "Watch every cabinet" says, the open editor's cabinet
    // every other poll.
    bool statusPolling() const { return m_statusTimer.isActive(); }
    static constexpr int kStatusPollMs = 200;
    void setOnlineCheckInterval(int ms) { m_onlineTimer.setInterval(ms); }
    int onlineCheckInterval() const { return m_onlineTimer.interval(); }
    // Polling rests while `work` runs (a panel file read or written).
    template<class Work> void withPollingStopped(Work work)
    {
        pausePolling();
        work();
        resumePolling();
    }
    // Who answers, asked now rather than at the next check (after a layout was loaded).
    void askWhoAnswers();

    // --- the panel's parts of the editors ---
    // The cabinet whose editor is open or was last addressed (line, slot).
    void setCurrentCabinet(int line, int slot);
    // Addresses the editor's frames after a group change or a loaded settings file; with a
    // group mute sync pending, every cabinet of the group takes the editor's mute.
    void syncEditorAddress();
    // "Watch every cabinet": the timed status polls name the online cabinets in turn. Off,
    // they name the open editor's cabinet only.
    void setWatchEveryCabinet(bool on);
    // Whether the factory settings take the factory frames received (a build may leave the
    // factory receive path out).
    void setTakesFactoryFrames(bool on) { m_factoryPath.setTakesFrames(on); }
    bool watchEveryCabinet() const { return m_watchEvery; }

    // --- the prediction's responses at seats, laid over the device editor's curve ---
    void setPredictedSeats(std::vector<tuning::Response> seats);
    const std::vector<tuning::Response> &predictedSeats() const { return m_predictedSeats; }

    // Whether the status polls can raise this centre's cabinet alarms: false while connected
    // with "Watch every cabinet" off and no editor open (the polls then name no cabinet).
    bool alarmsWatched() const;

    // --- the device editor: its frames, its edits and its session ---
    // The path of the device editor's frames and edits: the link hands it the editor's
    // frames, and the window asks it.
    DeviceEditorPath &editorPath() { return m_editorFeed->path(); }
    // An edit of the open editor's cabinet: its group's settings take it, its frame goes out
    // paced by the editor's rule.
    void editShown(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace)
    {
        editorPath().editShown(block, value, pace);
    }
    // Opens the device editor's session on cabinet (line, slot), which becomes the current
    // cabinet: the session takes its line, slot and group, the status polls name it, and
    // while connected its settings are recalled (offline its group's stored settings show).
    // False, opening nothing, for a cabinet not laid out, with a bad ROM or without a group.
    bool openEditor(int line, int slot);
    // --- end of the device editor ---

signals:
    void cabinetChanged(int line, int slot, unsigned what);
    // The line's Mute, letter or warning.
    void lineChanged(int line);
    // A layout was opened: lines, frames and the home page anew.
    void layoutChanged();
    // The first report after a connect: whatever was known of the cabinets is forgotten.
    void presenceReset();
    // alarmsWatched() changed.
    void alarmsWatchedChanged(bool watched);
    // Something the operator should know at once (for the status line).
    void alarmRaised(const QString &what);
    // The factory settings the factory editor shows changed without it (a copy read them
    // from the store, or the history set a block back).
    void factorySettingsChanged(int line, int device);
    // What the centre knows a cabinet holds changed without its group (a reading, a show).
    void cabinetSettingsKept(int line, int slot);
    // The edited group's settings changed without the editor (its mute, a block).
    void groupSettingsChanged(int line, int group, const EditorChange &change);
    // The editor's frames now go to (line, target) with `group`.
    void editorAddressed(int line, int target, int group);
    void linkStateChanged(centre::LinkState state, const QString &reason);
    // The prediction's responses at seats changed.
    void predictedSeatsChanged();
    // A reply confirmed a snapshot that no own push waits for: a paste's confirmation.
    void snapshotEchoed(int command, int line, int slot);
    // The operator changed the installation: what a panel file or a show keeps.
    void edited();
    // The panel's unsaved mark changed.
    void unsavedChanged();

private:
    void receiveFrame(protocol::ByteView frame) override; // converToData
    void takeEnumeration(const protocol::CabinetReport &reply);
    void takeStatus(const protocol::StatusReply &reply);
    void takeOnlineReply(int line, int slot);
    void takeSnapshotEcho(int command, int line, int slot);
    void onLinkUp();
    void onLinkEnded(const QString &reason, bool error);
    // The link ended from the other side within kRefusedLinkMs of its start, before any reply.
    bool refusedAtOnce() const;
    void checkLineMutes();
    void onlineTick();
    // The status poll timer's tick.
    void statusTick();
    void noteAlarmsWatched();
    // The online check's steps: ask who answers, then judge.
    void askOnline();
    void judgeOnline();
    // Raised when a cabinet is absent that was not at the check before.
    void reportAbsent(std::vector<std::pair<int, int>> absent);
    void pausePolling();
    void resumePolling();
    void setCabinetMute(int line, int slot, int audioOn);
    void setLineMute(int line, int audioOn);
    void applyCabinetMute(int line, int slot, int audioOn);
    void setMutes(const std::vector<std::pair<int, int>> &cabinets, int audioOn);
    // A mute of cabinets of (line, group) mirrored into the device editor (see
    // EditorModel::takeGroupMute); the editor's window hears when its mute changed.
    void mirrorMute(int line, int group, int audioOn, bool takeGroup);
    void renameCabinet(int line, int slot, const QString &name);
    std::pair<int, int> pollTurn(int lineAddress, int device);

    // Each target's start and result of the firmware batch, once per change of its state.
    void logBatchRow(int row);
    // The polling rests while the batch runs.
    void holdPollingForBatch();
    bool pasteGroup(int line, int slot, int group);
    bool pasteFactory(int line, int slot, int group);

    // The group and factory settings as the history replays them.
    class GroupStore;
    class FactoryStore;

    Options m_options;
    ControlCentreLink m_link;
    NetClient m_client;
    PanelModel m_panel;
    HomePageModel m_home;
    EditorModel m_editor;
    factory::FactoryEditorModel m_factory;
    factory::FactoryEditorPath m_factoryPath {m_factory};
    GroupHold m_heldGroups;
    edit::EditHistory m_history;
    events::EventLog m_eventLog;
    events::EventWatcher m_watcher;
    std::unique_ptr<GroupStore> m_groupStore;
    std::unique_ptr<FactoryStore> m_factoryStore;
    CopySession m_copy;
    show::FirmwareBatch m_batch;
    show::ShowSession m_show;
    std::vector<show::BatchRow::State> m_batchStates; // as last logged
    bool m_batchHolds = false;
    OwnSettings m_own;
    LinkState m_state = LinkState::Offline;
    QString m_host;
    quint16 m_port = 0;
    bool m_wasUp = false; // the link was up: its end is a loss unless the operator ended it
    bool m_leaving = false; // the operator is ending the link
    bool m_lastEndWasLoss = false;
    // A link the centre closes within this time of its start, before any reply, was refused.
    static constexpr std::int64_t kRefusedLinkMs = 1000;
    std::int64_t m_upAt = 0;
    bool m_heard = false; // a frame came since the link was up
    std::array<int, 5> m_lastDevice {};
    bool m_firstReport = false;
    int m_lastCommand = -1;
    // The line mutes are judged once the replies to an enumeration have come in.
    QTimer m_checkmute;
    bool m_acceptOnline = false;
    QTimer m_onlineTimer;
    QTimer m_statusTimer;
    bool m_alarmsWatched = true; // as last told
    OnlineCheckCadence m_onlineCheck;
    int m_pollHolds = 0;
    std::vector<std::pair<int, int>> m_absent; // at the last online check
    int m_currentLine = 0, m_currentSlot = 0;
    QString m_panelFile;
    events::PollTurns m_pollTurns;
    bool m_watchEvery = true;
    std::unique_ptr<ShowSend> m_showSend; // made when first used
    std::unique_ptr<CabinetReader> m_reader;
    std::unique_ptr<GroupCheck> m_groupCheck;
    std::vector<tuning::Response> m_predictedSeats;
    // The device editor's path; after the settings it feeds.
    std::unique_ptr<EditorFeed> m_editorFeed;
};

} // namespace centre
