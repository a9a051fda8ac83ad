/*
 * Shows up to four lines as columns, each with a header (letter, line mute, warnings) over a black
 * scroll area in which cabinet frames stack upwards from the foot. Most state and every action
 * belong to the ControlCentre. The page forwards menu choices, clicks, mutes and group choices to
 * it, and redraws frames, lines and group marks when the centre signals a change. The page also
 * owns the device and factory editor windows and the firmware form, runs the copy mode's bar and
 * Esc action, and switches every frame between the normal and compact sizes. Its resize handler
 * lays the columns out across the page width.
 */
#include "line_array_panel.h"
#include "protocol/cabinet_address.h"

#include "centre/control_centre.h"
#include "centre/group_check.h"
#include "controls/group_colours.h"
#include "controls/notice_bar.h"
#include "controls/picture_panels.h"
#include "device_frame.h"
#include "edit/history_controls.h"
#include "edit/measurement_bar.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "history/edit_commands.h"
#include "link/link.h"
#include "panel_tips.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "protocol/trace.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

using namespace protocol;

namespace {

// Key in the remembered settings for watching every cabinet; when it is unset,
// rememberedWatchEveryCabinet reads it as true.
const QString kWatchEveryKey = QStringLiteral("events/watchEveryCabinet");

// Column geometry in pixels. The header takes the top kHeaderHeight of each 328-wide column panel,
// and the device column fills the rest.
constexpr int kColumnTop = 10, kColumnWidth = 328, kColumnHeight = 780;
// Where the page is wide enough, columns sit 100 from the left and 22 apart; a narrower page
// narrows the margin and the gaps first, so that every line stays in view.
constexpr int kColumnLeft = 100, kColumnGap = 22, kMinColumnGap = 4;
// The header: buttons and the hint in the designed 40 pixels, the count warning on a row of
// its own below them (it is wider than the room beside the mute button).
constexpr int kHeaderHeight = 58, kWarningTop = 40;
// A column never gets lower than its header and one frame.
constexpr int kMinColumnHeight = kHeaderHeight + 100;

// Frames stack upwards from the bottom of a column's canvas, 5 pixels clear of either end:
// in the normal view position p sits at 940 - 85 p; compact frames leave a pixel between.
constexpr int kCanvasFootMargin = 5; // below position 0

// How the frames of a column stack: frame height and the distance from one position to the next.
struct FrameStack
{
    int frameHeight, pitch;
    // The canvas height leaves room for eleven pitches above position 0, so position 11 sits 5
    // pixels from the top. Normal view: 5 + 90 + 935 + 5 = 1035. Compact view: 5 + 46 + 517 + 5 =
    // 573.
    int canvasHeight() const { return 5 + frameHeight + 11 * pitch + kCanvasFootMargin; }
    // Counted down from the canvas foot. Normal view: top(0) = 940 and top(11) = 5. Compact view:
    // top(0) = 522 and top(11) = 5.
    int top(int p) const { return canvasHeight() - kCanvasFootMargin - frameHeight - pitch * p; }
};

FrameStack frameStack(bool compact)
{
    const int h = TTFrame_Line::frameSize(compact).height();
    // Compact frames step one pixel more than their height; normal frames overlap by 5 pixels,
    // since the pitch of 85 is less than the height of 90.
    return compact ? FrameStack {h, h + 1} : FrameStack {h, 85};
}

// Canvas width inside each device column; frames are placed 3 pixels in from its left edge.
constexpr int kDeviceCanvasWidth = 310;

const QColor kSilver(0xC0, 0xC0, 0xC0), kLime(0, 255, 0), kYellow(Qt::yellow), kRed(Qt::red);

QColor lampColour(Lamp lamp)
{
    // Any lamp state other than lime, yellow or red is drawn silver.
    switch (lamp) {
    case Lamp::Lime:
        return kLime;
    case Lamp::Yellow:
        return kYellow;
    case Lamp::Red:
        return kRed;
    default:
        return kSilver;
    }
}

// QSettings key for the compact view; it is read once when the action is built and written on each
// change.
const QString kCompactViewKey = QStringLiteral("panel/compact");

QString text(const std::string &s)
{
    // Converts byte for byte as Latin-1, using the string's own size, so zero bytes inside the
    // string are kept.
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// A plain background by palette: a style sheet on a container would send every cabinet frame
// under it through style-sheet styling.
void fillBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
    // Without autofill, the palette's window colour would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

// The device column: a black scroll box of frames that also chooses the current line.
class DeviceColumn : public QScrollArea
{
public:
    // Set by buildColumn. While one is empty, its event passes through unhandled.
    std::function<void()> chosen, rightReleased;
    DeviceColumn(QWidget *parent, bool compact)
        : QScrollArea(parent)
    {
        auto *canvas = new QWidget;
        canvas->setObjectName("columnCanvas");
        // Fixed to the frame stack's height; setCompactView changes it when the view switches.
        canvas->setFixedSize(kDeviceCanvasWidth, frameStack(compact).canvasHeight());
        fillBackground(canvas, Qt::black);
        setWidget(canvas);
        // A column higher than its frames keeps them at its foot, where position 0 stands.
        setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        setFrameShape(QFrame::NoFrame);
        fillBackground(viewport(), Qt::black);
        // Filters both the viewport and the canvas, so a double click, right release or wheel over
        // either one reaches eventFilter.
        viewport()->installEventFilter(this);
        canvas->installEventFilter(this);
    }

    // Position 0 stands at the canvas's foot: however high the column is, a scroll made for
    // it never cuts that frame off at the bottom.
    void keepFootInView()
    {
        // Bottom edge of the frame at position 0, on the canvas's coordinates.
        const int frameZeroBottom = widget()->height() - kCanvasFootMargin;
        QScrollBar *bar = verticalScrollBar();
        // Only ever raises the scroll value. Example: canvas 1035 high and viewport 600 high gives
        // a minimum of 1030 - 600 = 430. A viewport taller than the canvas gives a negative
        // minimum, so the value is kept.
        bar->setValue(std::max(bar->value(), frameZeroBottom - viewport()->height()));
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QScrollArea::resizeEvent(e);
        // A new viewport height changes the minimum value that keeps position 0 in view.
        keepFootInView();
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        // A double click anywhere in the column makes its line the current one and is consumed.
        if (e->type() == QEvent::MouseButtonDblClick && chosen) {
            chosen();
            return true;
        }
        // A right-button release opens the line menu through rightReleased; other buttons pass
        // through.
        if (e->type() == QEvent::MouseButtonRelease && rightReleased
            && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
            rightReleased();
            return true;
        }
        if (e->type() == QEvent::Wheel) {
            // Towards the user scrolls down by 10, away by 10 up.
            const int delta = static_cast<QWheelEvent *>(e)->angleDelta().y();
            // Each wheel event moves 10 pixels, whatever its delta.
            verticalScrollBar()->setValue(verticalScrollBar()->value() + (delta < 0 ? 10 : -10));
            return true;
        }
        return false;
    }
};

// A header label as wide as the longest text it shows and one line of its font high.
QLabel *makeHeaderLabel(
    QWidget *header, int tag, QPoint at, int width, bool bold, int points, const QString &caption)
{
    auto *l = new QLabel(caption, header);
    // The tag is how headerLabel finds this label later.
    l->setProperty("tag", tag);
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    // One line of the font high; the width is the caller's measure of its longest text.
    l->setGeometry(QRect(at, QSize(width, QFontMetrics(f).height())));
    l->setStyleSheet("color: red; background: transparent;");
    return l;
}

} // namespace

TLineArrySonForm::TLineArrySonForm(centre::ControlCentre &centre, QWidget *parent)
    : QWidget(parent)
    , m_centre(centre)
    , m_link(&centre.link())
    , m_home(&centre.homePage())
    , m_model(centre.panel())
    , m_editor(centre.groupSettings())
    , m_copy(centre.copySession())
{
    setObjectName("TLineArrySonForm");
    QFont f("Tahoma");
    f.setPixelSize(13);
    setFont(f);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("pnl_LAY");
    m_canvas = new QWidget;
    m_canvas->setObjectName("pnl_LAY_canvas");
    fillBackground(m_canvas, QColor(0x2b, 0x2f, 0x36));
    m_scroll->setWidget(m_canvas);
    // The 2b2f36 grey shows between and around the columns.
    m_scroll->setWidgetResizable(true); // the canvas fills the page, and scrolls when larger
    m_scroll->setFrameShape(QFrame::NoFrame);

    buildMenus();
    // Sets m_compact from the saved setting; this must happen before any column or frame is built,
    // since both take their size from it.
    m_compactAction = buildCompactViewAction();
    buildCopyModeBar();
    // One message for each paste the session reports, whether it succeeded or failed.
    connect(&m_copy, &CopySession::finished, this, [this](bool success) {
        platform::showMessage(this, success ? "Copy successfully" : "Copy fail");
    });
    m_editorWindow = new TLine_Array(m_centre.editorPath(), this);
    // Parented to the page but shown as a window of its own, and deleted with the page.
    m_editorWindow->setWindowFlag(Qt::Window);
    // The factory window belongs to the device editor window.
    m_factoryWindow = new TFactoryLine_Array(m_centre.factoryPath(), m_editorWindow);
    joinEditors();
    // Sets m_history; this must come before joinGroupCheck, which connects to the history's edits.
    joinHistory();
    m_firmwareForm = new TMainForm(this);
    // The form held the polling while it was open.
    connect(m_firmwareForm, &FirmwareForm::closed, this, [this] { holdPolling(false); });
    joinGroupCheck();
    // Connected last, once the windows and form that the centre's signals reach already exist.
    followCentre();
    // Covers only the children present now; columns and frames built later get their tool tips
    // when they are made.
    platform::applyToolTips(this, panelToolTips());
}

// The history is the centre's and may outlive the panel; its last edits must no longer reach
// the panel's group marks.
TLineArrySonForm::~TLineArrySonForm()
{
    disconnect(m_history, nullptr, this, nullptr);
}

firmware::FirmwareDialogue &TLineArrySonForm::firmwareDialogue()
{
    return m_firmwareForm->dialogue();
}

factory::FactorySnapshots &TLineArrySonForm::factorySnapshots()
{
    return m_centre.factorySettings().snapshots;
}

void TLineArrySonForm::joinGroupCheck()
{
    // Group checks report through the page: marks redraw the faces, and verdicts become an alarm
    // or a done message.
    centre::GroupCheck &check = m_centre.groupCheck();
    connect(&check, &centre::GroupCheck::marksChanged, this, &TLineArrySonForm::showGroupMarks);
    connect(&check, &centre::GroupCheck::disagrees, this,
        [this](int, int, const QString &verdict) { emit alarmRaised(verdict); });
    connect(&check, &centre::GroupCheck::agrees, this,
        [this](int, int, const QString &verdict) { emit actionDone(verdict); });
    // An edit of a group marked as disagreeing reads its cabinets again once the edits rest.
    m_groupRecheck.setSingleShot(true);
    // Single shot and restarted by each edit, so the check runs one second after the last edit.
    // Edits at 0, 400 and 900 ms lead to a check at 1900 ms.
    m_groupRecheck.setInterval(1000);
    connect(&m_groupRecheck, &QTimer::timeout, this,
        [this] { checkGroupOf(m_editor.line, m_editor.group); });
    connect(m_history, &edit::EditHistory::edited, this, [this] {
        // Only an edit while the editor's group is marked as disagreeing starts the recheck.
        if (m_centre.groupCheck().marks().marked(m_editor.line, m_editor.group))
            m_groupRecheck.start();
    });
}

void TLineArrySonForm::buildCopyModeBar()
{
    m_copyBar = new NoticeBar("copyModeBar", NoticeBar::Tone::Mode, this);
    // The bar's button and Esc both lead to endCopyMode.
    connect(m_copyBar->addButton("btnEndCopy", "End copy"), &QPushButton::clicked, this,
        &TLineArrySonForm::endCopyMode);
    // Esc anywhere in the main window ends the mode; the action is enabled only while one is on.
    m_endCopy = new QAction("End copy mode", this);
    m_endCopy->setObjectName("actEndCopy");
    m_endCopy->setShortcut(QKeySequence(Qt::Key_Escape));
    // A window shortcut, so Esc works with focus anywhere in the main window; setCopyMode enables
    // it only while a mode is on.
    m_endCopy->setShortcutContext(Qt::WindowShortcut);
    m_endCopy->setEnabled(false);
    connect(m_endCopy, &QAction::triggered, this, &TLineArrySonForm::endCopyMode);
    // The action must belong to a widget for its shortcut to take effect.
    addAction(m_endCopy);
}

void TLineArrySonForm::placeCopyModeBar()
{
    // The bar's text wraps on a narrow page: its height follows the width it gets.
    const int top = !m_copyBar->isVisibleTo(this) ? 0
        : m_copyBar->hasHeightForWidth()          ? m_copyBar->heightForWidth(width())
                                                  : m_copyBar->sizeHint().height();
    m_copyBar->setGeometry(0, 0, width(), top);
    m_scroll->setGeometry(0, top, width(), height() - top);
    // Keeps the bar above the scroll area where they touch.
    m_copyBar->raise();
}

void TLineArrySonForm::endCopyMode()
{
    // With no mode on, nothing happens, so the layout and every frame's tool tip are left alone.
    if (m_copy.mode() != CopySession::Mode::None)
        setCopyMode(CopySession::Mode::None);
}

void TLineArrySonForm::joinEditors()
{
    TFactoryLine_Array *fe = m_factoryWindow;
    // The factory editor's cabinet, path mutes and group follow the device editor's, in the
    // centre's factory editor path.
    factory::FactoryEditorPath *path = &m_centre.factoryPath();
    connect(m_editorWindow, &TLine_Array::factoryRequested, fe, &TFactoryLine_Array::Open);
    connect(
        m_editorWindow, &TLine_Array::addressChanged, path, &factory::FactoryEditorPath::follow);
    connect(m_editorWindow, &TLine_Array::pathMutesRecalled, path,
        &factory::FactoryEditorPath::takeRecalledPathMutes);
    connect(m_editorWindow, &TLine_Array::pathMutesLoaded, &path->settings(),
        &factory::FactoryEditorModel::takePathMutes);
    // Closing the device editor closes the factory editor too.
    connect(m_editorWindow, &TLine_Array::closed, fe, &QWidget::close);
    // The prediction's seats the centre holds lie over the device editor's curve.
    MeasurementBar *measurements = m_editorWindow->measurements();
    const auto showSeats
        = [this, measurements] { measurements->showPredictedSeats(m_centre.predictedSeats()); };
    // The seats are redrawn each time the centre's prediction changes.
    connect(&m_centre, &centre::ControlCentre::predictedSeatsChanged, measurements, showSeats);
    // Seats the centre already holds are shown now, because the signal fires only on a later
    // change.
    if (!m_centre.predictedSeats().empty())
        showSeats();
    // A group change in the editor updates the centre's editor address.
    connect(m_editorWindow, &TLine_Array::groupUpdated, this, &TLineArrySonForm::SyncEditorAddress);
}

void TLineArrySonForm::joinHistory()
{
    m_history = &m_centre.history();
    // One set of undo and redo controls, shared by this page and both editor windows.
    m_historyControls = new edit::HistoryControls(*m_history, this);
    m_historyControls->attach(this);
    m_editorWindow->setHistory(*m_historyControls);
    m_factoryWindow->setHistory(*m_historyControls);
}

void TLineArrySonForm::followCentre()
{
    using centre::ControlCentre;
    connect(&m_centre, &ControlCentre::linkStateChanged, this,
        [this](centre::LinkState state) { linkChanged(state); });
    // A reset of cabinet presence redraws every frame.
    connect(&m_centre, &ControlCentre::presenceReset, this, &TLineArrySonForm::drawAllFrames);
    // A new layout tears down and rebuilds every column.
    connect(&m_centre, &ControlCentre::layoutChanged, this, &TLineArrySonForm::rebuildLayout);
    // Redraws the changed cabinet's frame and, if it is in the editor, the editor's lamps. The
    // group marks are redrawn only when the change includes the cabinet's group.
    connect(&m_centre, &ControlCentre::cabinetChanged, this, [this](int n, int d, unsigned what) {
        drawFrame(n, d);
        drawEditorLamps(n, d);
        if (what & centre::CabinetGroup)
            showGroupMarks();
    });
    // Frames are added or removed to match the line's count before the header is redrawn.
    connect(&m_centre, &ControlCentre::lineChanged, this, [this](int n) {
        fitFrames(n);
        drawLine(n);
    });
    // The factory editor path follows the centre's editor address directly, without passing
    // through the page.
    connect(&m_centre, &ControlCentre::editorAddressed, this,
        [path = &m_centre.factoryPath()](int n, int target, int g) { path->follow(n, target, g); });
    connect(&m_centre, &ControlCentre::edited, this, &TLineArrySonForm::installationEdited);
}

void TLineArrySonForm::buildMenus()
{
    m_deviceMenu = new QMenu(this);
    m_deviceMenu->setObjectName("DeviceMenu");
    m_deviceMenu->addAction("Rename", this, &TLineArrySonForm::renameDialog);
    m_deviceMenu->addAction("Remove All Device", this, &TLineArrySonForm::removeAllDevices);
    m_deviceMenu->addAction("Remove Device", this, &TLineArrySonForm::removeDevice);
    m_deviceMenu->addAction("Add Device", this, &TLineArrySonForm::addDevice);
    m_deviceMenu->addAction("Copy Factory Setting", this, &TLineArrySonForm::copyFactorySetting);
    m_deviceMenu->addAction("Copy Group Setting ", this, &TLineArrySonForm::copyGroupSetting);
    m_deviceMenu->addAction("Fireware Updata", this, &TLineArrySonForm::firmwareUpdate);
    m_deviceMenu->addAction(
        "Update Many Cabinets...", this, &TLineArrySonForm::firmwareBatchRequested);
    m_deviceMenu->addAction("Check group", this, &TLineArrySonForm::checkGroup);
    // Opening either menu ends a copy mode.
    connect(
        m_deviceMenu, &QMenu::aboutToShow, this, [this] { setCopyMode(CopySession::Mode::None); });
    m_lineMenu = new QMenu(this);
    m_lineMenu->setObjectName("LineMenu");
    connect(
        m_lineMenu, &QMenu::aboutToShow, this, [this] { setCopyMode(CopySession::Mode::None); });
    // Each entry adds that many frames to the current line; for example, "3PCS" on a line of 4
    // asks for 7.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
        m_lineMenu->addAction(QStringLiteral("%1PCS").arg(n), this, [this, n] { lineMenu(n); });
}

// --- lines and frames -----------------------------------------------------------------------

void TLineArrySonForm::NewLine(int n)
{
    if (n < 1 || n > 4 || m_columnPanels[std::size_t(n)])
        return;
    m_home->linked[std::size_t(n)] = 1;
    // The line number itself marks the line as present; a value of 0 means absent.
    m_model.line(n).present = n;
    m_model.line(n).muted = 0;
    // The line's mute stays disabled until something sets muteUsable again.
    m_model.line(n).muteUsable = false;
    buildColumn(n);
}

void TLineArrySonForm::buildColumn(int n)
{
    if (n < 1 || n > 4 || m_columnPanels[std::size_t(n)])
        return;
    auto *panel = new QWidget(m_canvas);
    panel->setObjectName(QStringLiteral("AccessPointxPanle%1").arg(n));
    panel->resize(kColumnWidth, kColumnHeight);

    auto *header = new QGroupBox(panel);
    header->setObjectName(QStringLiteral("TGroupBox%1").arg(n));
    header->setGeometry(0, 0, 325, kHeaderHeight);
    header->setStyleSheet("QGroupBox { background: white; border: 1px solid #aaa; margin: 0; }");
    auto *letter = new QPushButton(QString(QChar(64 + n)), header);
    letter->setObjectName(QStringLiteral("SCrolled%1").arg(n));
    letter->setGeometry(header->width() - 72, 40 - 22, 70, 20);
    letter->setStyleSheet("background: #c0c0c0; font-weight: bold;");
    auto *mute = new QPushButton("Mute", header);
    mute->setObjectName("Mutebtn");
    mute->setProperty("tag", n);
    mute->setGeometry(175, 4, 69, 33);
    // Disabled at first; drawLine enables it from the line's muteUsable.
    mute->setEnabled(false);
    connect(mute, &QPushButton::released, this, [this, n] { lineMute(n); });
    // Header labels by tag: 0 is the count warning on its own row, 3 is the next-device hint, 6 is
    // the count hint, and drawLine blanks 1 and 2 when there is no warning.
    makeHeaderLabel(header, 0, {5, kWarningTop}, 315, false, 10, " ");
    makeHeaderLabel(header, 5, {253, 2}, 70, true, 9, "");
    makeHeaderLabel(header, 1, {244, 25}, 8, false, 10, " ");
    makeHeaderLabel(header, 2, {5, 45}, 8, false, 10, " ");
    makeHeaderLabel(header, 3, {5, 20}, 165, false, 10, " ")->setObjectName("helptxt4");
    makeHeaderLabel(header, 55, {244, 18}, 8, false, 10, " ");
    // What to do about the count warning, over the left of the header while it shows.
    QLabel *hint = makeHeaderLabel(
        header, 6, {5, 3}, 168, false, 8, "Lay the line out offline, or LOAD its panel file");
    hint->setObjectName("countHint");
    hint->setWordWrap(true);
    // Two lines high, so the wrapped hint fits in the space at the top left.
    hint->resize(168, 2 * hint->fontMetrics().height());
    hint->setStyleSheet("color: #00308f; background: transparent;");
    // Hidden until drawLine finds a count warning for the line.
    hint->hide();

    auto *column = new DeviceColumn(panel, m_compact);
    column->setObjectName(QStringLiteral("AccessPointx%1").arg(n));
    column->setProperty("tag", CabinetAddress::lineByteOf(n));
    // The device column fills the panel below the header.
    column->setGeometry(0, kHeaderHeight, 325, kColumnHeight - kHeaderHeight);
    column->chosen = [this, n] { chooseColumn(n); };
    // A right click in the column makes this line the current one before the line menu opens at
    // the cursor.
    column->rightReleased = [this, n] {
        m_currentLine = n;
        m_lineMenu->popup(QCursor::pos());
    };
    m_columnPanels[std::size_t(n)] = panel;
    m_columns[std::size_t(n)] = column;
    // The header is drawn first, then placeColumns gives the new panel its place and height.
    drawLine(n);
    placeColumns();
    platform::applyToolTips(panel, panelToolTips());
    panel->show();
}

QWidget *TLineArrySonForm::column(int line) const
{
    // The arrays are indexed by the line number itself; any line outside 1 to 4 gets nullptr.
    return line >= 1 && line <= 4 ? m_columns[std::size_t(line)] : nullptr;
}

QWidget *TLineArrySonForm::columnPanel(int line) const
{
    return line >= 1 && line <= 4 ? m_columnPanels[std::size_t(line)] : nullptr;
}

TTFrame_Line *TLineArrySonForm::frame(int line, int position) const
{
    if (line < 1 || line > 4 || position < 0 || position >= PanelModel::kSlots)
        return nullptr;
    return m_frames[std::size_t(line)][std::size_t(position)];
}

QPushButton *TLineArrySonForm::lineMuteButton(int line) const
{
    QWidget *p = columnPanel(line);
    return p ? p->findChild<QPushButton *>("Mutebtn") : nullptr;
}

QPushButton *TLineArrySonForm::lineLetter(int line) const
{
    QWidget *p = columnPanel(line);
    return p ? p->findChild<QPushButton *>(QStringLiteral("SCrolled%1").arg(line)) : nullptr;
}

QLabel *TLineArrySonForm::headerLabel(int line, int tag) const
{
    QWidget *p = columnPanel(line);
    if (!p)
        return nullptr;
    // Frame labels inside the column carry no tag property. Without the isValid check they would
    // read as tag 0 and could be taken for the warning label.
    for (QLabel *l : p->findChildren<QLabel *>())
        if (l->property("tag").isValid() && l->property("tag").toInt() == tag)
            return l;
    return nullptr;
}

int TLineArrySonForm::columnScroll(int line) const
{
    auto *c = static_cast<QScrollArea *>(column(line));
    // The cast of nullptr stays nullptr, so a missing line reads as scrolled to 0.
    return c ? c->verticalScrollBar()->value() : 0;
}

void TLineArrySonForm::ClearAllLines()
{
    // The widgets go first, then every line's count and presence are cleared in the model.
    removeColumns();
    for (int n = 1; n <= 4; ++n) {
        m_model.line(n).count = 0;
        m_model.line(n).present = 0;
    }
}

void TLineArrySonForm::removeColumns()
{
    for (int n = 1; n <= 4; ++n) {
        // Frames are deleted and their slots nulled before the panel that holds them is deleted,
        // so m_frames keeps no dangling pointers.
        for (TTFrame_Line *&f : m_frames[std::size_t(n)]) {
            delete f;
            f = nullptr;
        }
        delete m_columnPanels[std::size_t(n)];
        m_columnPanels[std::size_t(n)] = nullptr;
        // The column was owned by the panel just deleted.
        m_columns[std::size_t(n)] = nullptr;
    }
}

bool TLineArrySonForm::AddDeviceFrame(int n)
{
    if (!column(n))
        return false;
    const int p = m_model.line(n).count;
    // Positions run from 0 to 11, so a line that already has 12 frames refuses another.
    if (p > 11) {
        platform::showInformation("MAX Client!");
        return false;
    }
    makeFrame(n, p);
    // The count is raised only after the frame exists at position p.
    m_model.line(n).count = p + 1;
    return true;
}

void TLineArrySonForm::makeFrame(int n, int p)
{
    auto *col = static_cast<QScrollArea *>(column(n));
    // Placed on the column's canvas, with the kind the model holds for that position. The position
    // also serves as the frame's device id.
    auto *f = new TTFrame_Line(p, m_model.kind(n, p), col->widget());
    f->setObjectName(QStringLiteral("FrameNum%1").arg(p));
    platform::applyToolTips(f, panelToolTips());
    // Switched to the page's view before moving, since the position's top depends on the frame
    // height.
    f->setCompact(m_compact);
    f->move(3, frameStack(m_compact).top(p));
    // Scrolls so the new frame is in view.
    scrollToFrame(n, p);
    connect(f, &TTFrame_Line::muteReleased, this,
        [this, n](TTFrame_Line *fr) { deviceMute(n, fr->deviceId()); });
    connect(f, &TTFrame_Line::groupChosen, this,
        [this, n](TTFrame_Line *fr, int g) { groupAssign(n, fr->deviceId(), g); });
    connect(f, &TTFrame_Line::clicked, this,
        [this, n](TTFrame_Line *fr) { pasteOnto(n, fr->deviceId()); });
    connect(f, &TTFrame_Line::openRequested, this,
        [this, n](TTFrame_Line *fr) { OpenDeviceEditor(n, fr->deviceId()); });
    connect(
        f, &TTFrame_Line::contextRequested, this, [this, n](TTFrame_Line *fr, const QPoint &at) {
            setContext(n, fr->deviceId());
            m_deviceMenu->popup(at);
        });
    // Starts at index 0, "Group"; drawFrame later sets the group the model holds.
    f->groupList()->setCurrentIndex(0);
    f->show();
    m_frames[std::size_t(n)][std::size_t(p)] = f;
}

void TLineArrySonForm::fitFrames(int n)
{
    if (n < 1 || n > 4 || !column(n))
        return;
    // Makes and draws each missing frame below the line's count, and deletes each frame at or
    // above it. For example, with a count of 3 and frames at 0 to 4, frames 3 and 4 are deleted.
    for (int p = 0; p < PanelModel::kSlots; ++p) {
        TTFrame_Line *&f = m_frames[std::size_t(n)][std::size_t(p)];
        if (p < m_model.line(n).count && !f) {
            makeFrame(n, p);
            drawFrame(n, p);
        } else if (p >= m_model.line(n).count && f) {
            delete f;
            f = nullptr;
        }
    }
}

void TLineArrySonForm::chooseColumn(int line)
{
    m_currentLine = line;
    // The chosen line shows "Next Device Here"; every other line shows blanks.
    for (int n = 1; n <= 4; ++n)
        if (QLabel *hint = headerLabel(n, 3))
            hint->setText(n == line ? "Next Device Here " : "  ");
}

void TLineArrySonForm::lineMenu(int count)
{
    // While connected, the line menu only tells the operator to disconnect.
    if (m_editor.connected()) {
        platform::showMessage(this, "Please Disconnect the network after a new connection");
        return;
    }
    const int wanted = m_model.line(m_currentLine).count + count;
    for (int refused = wanted; refused > PanelModel::kMaxDevices; --refused)
        platform::showInformation("MAX Client!"); // said for every frame that does not fit
    m_centre.layOutLine(m_currentLine, wanted);
}

void TLineArrySonForm::setContext(int line, int device)
{
    // A context menu on a frame also makes its line the current one. Every device-menu action
    // reads m_contextLine and m_contextDevice.
    m_currentLine = m_contextLine = line;
    m_contextDevice = device;
}

void TLineArrySonForm::checkGroup()
{
    const int n = m_contextLine, g = m_model.device(n, m_contextDevice).group;
    // Group 0 is the list's "Group" entry, meaning no group is chosen.
    if (g <= 0) {
        platform::showMessage(this, "Please select a group!");
        return;
    }
    // Checking reads the group's cabinets, so it needs the link.
    if (!m_link->isConnected()) {
        platform::showMessage(
            this, "Connect to the installation first: a group is checked by reading its cabinets.");
        return;
    }
    checkGroupOf(n, g);
}

void TLineArrySonForm::checkGroupOf(int line, int group)
{
    m_centre.groupCheck().check(line, group);
}

void TLineArrySonForm::showGroupMarks()
{
    const centre::GroupMarks &marks = m_centre.groupCheck().marks();
    for (int n = 1; n <= 4; ++n)
        for (int d = 0; d < PanelModel::kSlots; ++d) {
            TTFrame_Line *f = m_frames[std::size_t(n)][std::size_t(d)];
            if (!f)
                continue;
            const int g = m_model.device(n, d).group;
            using Mark = TTFrame_Line::GroupMark;
            // No mark when the cabinet's group is not marked. Otherwise it is Differs for a
            // cabinet that differs from its group, and InGroup for the rest.
            const Mark mark = !marks.marked(n, g) ? Mark::None
                : marks.differs(n, d)             ? Mark::Differs
                                                  : Mark::InGroup;
            // setGroupMark returns early when the mark and the verdict are unchanged.
            f->setGroupMark(mark, marks.verdict(n, g));
        }
}

void TLineArrySonForm::firmwareUpdate()
{
    // Sets a history barrier before the update.
    m_history->barrier(edit::kFirmwareBarrier);
    // The online check and the status poll rest while the cabinet is updated; the form's
    // closing message starts them again.
    holdPolling(true);
    m_firmwareForm->setTarget(CabinetAddress::lineByteOf(m_contextLine), m_contextDevice);
    // The form's mode is the low byte of the cabinet's badRom value.
    m_firmwareForm->setMode(m_model.device(m_contextLine, m_contextDevice).badRom & 0xFF);
    m_firmwareForm->showModal();
}

void TLineArrySonForm::addDevice()
{
    // The installation counts as edited only if a frame was added.
    if (AddDeviceFrame(m_currentLine))
        m_centre.markEdited();
}

bool TLineArrySonForm::confirmRemoval(const QString &question, const QString &caption)
{
    // Offline the layout is laid out again in a moment; online the line menu refuses until
    // the next connection, so the operator is asked first.
    return !m_editor.connected() || platform::askYesNo(this, question, caption);
}

void TLineArrySonForm::removeDevice()
{
    const int n = m_contextLine;
    PanelLine &l = m_model.line(n);
    // An empty line has nothing to remove.
    if (l.count <= 0)
        return;
    if (!confirmRemoval(QStringLiteral("Remove cabinet %1, the last frame of line %2, from the "
                                       "panel?\n\nWhile connected, line %2 cannot be laid out "
                                       "again until the next connection.")
                            .arg(l.count - 1)
                            .arg(n),
            "Remove Device"))
        return;
    m_centre.markEdited();
    // Only the last frame goes; after the decrement, c is its position.
    const int c = --l.count;
    // When the line becomes empty, its mute is reset and made unusable, and the header is redrawn
    // to match.
    if (c == 0) {
        l.muted = 0;
        l.muteUsable = false;
        drawLine(n);
    }
    delete m_frames[std::size_t(n)][std::size_t(c)];
    m_frames[std::size_t(n)][std::size_t(c)] = nullptr;
}

void TLineArrySonForm::removeAllDevices()
{
    const int n = m_contextLine;
    if (m_model.line(n).count <= 0)
        return;
    if (!confirmRemoval(QStringLiteral("Remove all %1 cabinets of line %2 from the panel?\n\n"
                                       "While connected, line %2 cannot be laid out again until "
                                       "the next connection.")
                            .arg(m_model.line(n).count)
                            .arg(n),
            "Remove All Device"))
        return;
    m_centre.markEdited();
    // Deletes every frame slot of the line, then clears the count and the line mute in the model.
    for (TTFrame_Line *&f : m_frames[std::size_t(n)]) {
        delete f;
        f = nullptr;
    }
    PanelLine &l = m_model.line(n);
    l.count = 0;
    l.muted = 0;
    l.muteUsable = false;
    drawLine(n);
}

void TLineArrySonForm::renameDialog()
{
    // The dialog starts from the cabinet's current name with surrounding spaces trimmed.
    TRename dialog(text(m_model.device(m_contextLine, m_contextDevice).name).trimmed(), this);
    // exec runs a modal event loop; the rename happens only if the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        rename(dialog.name());
}

void TLineArrySonForm::rename(const QString &name)
{
    m_centre.rename(m_contextLine, m_contextDevice, name);
}

// --- looks ----------------------------------------------------------------------------------

void TLineArrySonForm::drawEditorLamps(int n, int d)
{
    // Only the cabinet shown in the device editor has its lamps mirrored there.
    if (n != m_editor.line || d != m_editor.shownDevice)
        return;
    const CabinetLook look = m_model.look(n, d, m_centre.linkState() == centre::LinkState::Up);
    m_editorWindow->showLamps(lampColour(look.status), lampColour(look.signal));
}

void TLineArrySonForm::drawFrame(int n, int d)
{
    TTFrame_Line *F = frame(n, d);
    if (!F)
        return;
    const CabinetLook look = m_model.look(n, d, m_centre.linkState() == centre::LinkState::Up);
    // The index is set only when the model's group differs from what the list shows.
    if (F->groupList()->currentIndex() != look.group)
        F->groupList()->setCurrentIndex(look.group);
    // A silver face, or the colour of the cabinet's group.
    F->face()->GroupSelect(true, look.faceSilver ? kSilver : groupColour(look.group));
    F->setMuteLook(look.audioOn);
    F->setLamp(TTFrame_Line::StatusLamp, lampColour(look.status));
    F->setLamp(TTFrame_Line::SignalLamp, lampColour(look.signal));
    F->setLamp(TTFrame_Line::LimitLamp, lampColour(look.limit));
    // The ID is written only while the cabinet answers; otherwise the label keeps its last text,
    // "--" at first.
    if (look.answering)
        F->idLabel()->setText(QString::number(d));
    F->temperatureLabel()->setText(QString::fromStdString(look.temperature));
    F->nameLabel()->setText(text(look.name));
    F->versionLabel()->setText(text(look.version));
    // This switches every direct child of the face on or off. The lines after it then re-enable
    // the notice and the version label, and set the group list and mute from the bad-ROM state, so
    // their order matters.
    F->setControlsEnabled(look.controlsEnabled);
    // While the ROM is bad, the name is hidden and the bad-ROM mark and notice take its place.
    F->nameLabel()->setVisible(!look.badRom);
    F->badRomMark()->setVisible(look.badRom);
    F->badRomNotice()->setVisible(look.badRom);
    F->badRomNotice()->setEnabled(true);
    // The group list and the mute need the controls to be enabled and the ROM to be good.
    F->groupList()->setEnabled(look.controlsEnabled && !look.badRom);
    F->muteButton()->setEnabled(look.controlsEnabled && !look.badRom);
    F->versionLabel()->setEnabled(true);
}

void TLineArrySonForm::drawAllFrames()
{
    for (int n = 1; n <= 4; ++n)
        for (int p = 0; p < PanelModel::kSlots; ++p)
            drawFrame(n, p);
}

void TLineArrySonForm::drawLine(int n)
{
    const PanelLine &l = m_model.line(n);
    if (QPushButton *b = lineMuteButton(n)) {
        // Only a value of 1 counts as muted.
        const bool muted = l.muted == 1;
        QFont f = b->font();
        f.setBold(true);
        f.setPointSize(muted ? 9 : 8);
        b->setFont(f);
        b->setStyleSheet(muted
                ? "QPushButton { background: #ff2020; color: white; }"
                : "QPushButton { background: #c0c0c0; } QPushButton:disabled { color: #888; }");
        b->setProperty("muted", muted);
        // The line mute is usable only when the model allows it.
        b->setEnabled(l.muteUsable);
    }
    if (QPushButton *b = lineLetter(n))
        b->setStyleSheet(QStringLiteral("background: %1; font-weight: bold;")
                             .arg(l.reporting ? "#00ff00" : "#c0c0c0"));
    // During rebuildLayout the count warning and its hints are left as they are.
    if (m_loading)
        return;
    if (QLabel *warn = headerLabel(n, 0)) {
        const std::string warning = m_model.countWarning(n);
        // An empty warning shows a single space, so the label keeps its height.
        warn->setText(warning.empty() ? QStringLiteral(" ") : text(warning));
        // The hint takes the place of "Next Device Here" while it shows.
        if (QLabel *hint = headerLabel(n, 6))
            hint->setVisible(!warning.empty());
        if (QLabel *next = headerLabel(n, 3))
            next->setVisible(warning.empty());
        if (warning.empty())
            for (int tag : {1, 2})
                if (QLabel *other = headerLabel(n, tag))
                    other->setText(" ");
    }
}

void TLineArrySonForm::selectOnly(int line, int device)
{
    for (int n = 1; n <= 4; ++n)
        for (int p = 0; p < PanelModel::kSlots; ++p) {
            // Clears every other cabinet's selected flag and look, leaving at most one cabinet
            // selected across all lines.
            m_model.device(n, p).selected = n == line && p == device;
            if (TTFrame_Line *f = frame(n, p))
                f->setSelectedLook(n == line && p == device);
        }
}

// --- link and replies -----------------------------------------------------------------------

void TLineArrySonForm::drawColumns()
{
    for (int n = 1; n <= 4; ++n)
        if (m_model.line(n).present) {
            buildColumn(n);
            fitFrames(n);
        }
}

void TLineArrySonForm::catchUp()
{
    // Brings the page level with the centre: columns, frames and group marks, plus the online
    // state when the link is already up.
    drawColumns();
    showGroupMarks();
    if (m_centre.linkState() == centre::LinkState::Up)
        linkUp();
}

void TLineArrySonForm::linkChanged(centre::LinkState state)
{
    using centre::LinkState;
    // A link that is still connecting changes nothing. Offline means the operator closed the link.
    if (state == LinkState::Up)
        linkUp();
    else if (state != LinkState::Connecting)
        linkDown(state == LinkState::Offline);
}

void TLineArrySonForm::linkUp()
{
    // The device editor, factory editor and firmware form all use the centre's client and link
    // socket.
    m_editorWindow->AttachLink(&m_centre.client());
    m_factoryWindow->goOnline(&m_centre.client());
    m_firmwareForm->linkUp(m_link->socket());
    endCopyMode(); // a source read over the old link is not pasted over the new one
}

void TLineArrySonForm::setReconnect(const std::function<void()> &reconnect)
{
    m_editorWindow->setReconnect(reconnect);
    m_factoryWindow->setReconnect(reconnect);
}

void TLineArrySonForm::linkDown(bool byOperator)
{
    // The copy mode ends, and the windows and form go offline. Every frame and line header is then
    // redrawn, since their look depends on the link state.
    endCopyMode();
    m_editorWindow->linkDown(byOperator);
    m_factoryWindow->goOffline(byOperator);
    m_firmwareForm->linkDown();
    drawAllFrames();
    for (int n = 1; n <= 4; ++n)
        drawLine(n);
}

void TLineArrySonForm::setCopyMode(CopySession::Mode mode, CopySession::Source source)
{
    // Ending keeps the pastes already made waiting for their answers; starting stores the source
    // for the banner.
    if (mode == CopySession::Mode::None)
        m_copy.end();
    else
        m_copy.start(mode, source);
    // Esc acts only while a mode is on.
    m_endCopy->setEnabled(mode != CopySession::Mode::None);
    if (mode == CopySession::Mode::None)
        m_copyBar->hide();
    else
        m_copyBar->showNotice(m_copy.banner());
    // The bar goes first, because placeColumns measures the height the scroll area has left.
    placeCopyModeBar();
    placeColumns(); // the columns fit the room the bar leaves
    const QString hint = mode == CopySession::Mode::Factory
        ? QStringLiteral("Paste factory setting")
        : mode == CopySession::Mode::Group ? QStringLiteral("Paste group setting")
                                           : QString();
    // Every frame's face shows a pointing cursor and the paste hint during a mode.
    forEachFrame([&hint](TTFrame_Line *f) {
        if (hint.isEmpty())
            f->face()->unsetCursor();
        else
            f->face()->setCursor(Qt::PointingHandCursor);
        // Out of a copy mode the face says again what it does.
        f->face()->setToolTip(
            hint.isEmpty() ? platform::toolTipFor(panelToolTips(), f->face()->objectName()) : hint);
    });
}

void TLineArrySonForm::copyGroupSetting()
{
    const int n = m_contextLine, d = m_contextDevice;
    // The context cabinet must still have a frame.
    if (!frame(n, d))
        return;
    // The centre refuses the copy when the cabinet has no group.
    if (!m_centre.copyGroupSettings(n, d)) {
        platform::showMessage(this, "Please select a group!");
        return;
    }
    // The source records the cabinet and its group for the banner and the paste details.
    setCopyMode(CopySession::Mode::Group, {n, d, m_model.device(n, d).group});
}

void TLineArrySonForm::copyFactorySetting()
{
    const int n = m_contextLine, d = m_contextDevice;
    // When the centre refuses, no mode starts and no message is shown.
    if (frame(n, d) && m_centre.copyFactorySettings(n, d))
        setCopyMode(CopySession::Mode::Factory, {n, d, m_model.device(n, d).group});
}

void TLineArrySonForm::pasteOnto(int n, int d)
{
    // Clicks outside a copy mode, or on a missing frame, do nothing.
    if (!frame(n, d) || m_copy.mode() == CopySession::Mode::None)
        return;
    // The target's own group goes into the confirmation text.
    const int g = m_model.device(n, d).group;
    if (!confirmPaste(n, d, g))
        return;
    // One paste per mode: a later click (the second half of a double click) opens, not pastes.
    m_centre.paste(n, d); // which ends the mode: the bar and the faces follow
    setCopyMode(CopySession::Mode::None);
}

bool TLineArrySonForm::confirmPaste(int n, int d, int g)
{
    if (m_copy.mode() == CopySession::Mode::Factory) {
        // Online a paste overwrites every factory setting of the target: it goes only with
        // settings read from the source cabinet (or loaded from a file), never with defaults.
        if (const QString why = m_centre.factoryPath().wholeSnapshotRefusal(); !why.isEmpty()) {
            platform::showMessage(this, why);
            return false;
        }
        return platform::askOkCancel(window(),
            "Are you sure to copy to this Device\n\n" + m_copy.pasteDetail(n, d, g),
            "Copy Factory Setting");
    }
    // A group paste needs a target cabinet with a group.
    if (g <= 0) {
        platform::showMessage(this, "Please select a group!");
        return false;
    }
    return platform::askOkCancel(window(),
        "Are you sure to copy to this Group\n\n" + m_copy.pasteDetail(n, d, g),
        "Copy Group Setting");
}

void TLineArrySonForm::EnablePolling(bool on)
{
    // The polling and online-check settings belong to the centre; these methods only pass them
    // through.
    m_centre.enablePolling(on);
}

void TLineArrySonForm::holdPolling(bool held)
{
    m_centre.holdPolling(held);
}

bool TLineArrySonForm::pollingHeld() const
{
    return m_centre.pollingHeld();
}

bool TLineArrySonForm::pollingEnabled() const
{
    return m_centre.pollingEnabled();
}

void TLineArrySonForm::setOnlineCheckInterval(int ms)
{
    m_centre.setOnlineCheckInterval(ms);
}

int TLineArrySonForm::onlineCheckInterval() const
{
    return m_centre.onlineCheckInterval();
}

// --- mutes ----------------------------------------------------------------------------------

void TLineArrySonForm::deviceMute(int n, int f)
{
    // Only a cabinet with a frame is muted.
    if (frame(n, f))
        m_centre.toggleCabinetMute(n, f);
}

void TLineArrySonForm::lineMute(int n)
{
    m_centre.toggleLineMute(n);
}

// --- opening a cabinet and groups -----------------------------------------------------------

void TLineArrySonForm::OpenDeviceEditor(int n, int d)
{
    if (!frame(n, d))
        return;
    const PanelDevice &rec = m_model.device(n, d);
    // While connected, the firmware warning and the offline notice are shown, but the editor still
    // tries to open.
    if (m_editor.connected()) {
        const std::string warning = m_model.firmwareWarning(n, d);
        if (!warning.empty())
            platform::showMessage(this, QString::fromStdString(warning));
        if (!rec.online)
            platform::showMessage(this, "The Mechine does not exist,please check!");
    }
    // When the centre refuses, the message names a bad ROM first, then a missing group; any other
    // refusal is silent.
    if (!m_centre.openEditor(n, d)) {
        if (rec.badRom)
            platform::showMessage(this, "The Mechine Bad Rom");
        else if (rec.group == 0)
            platform::showInformation("Please Select Group! ");
        return;
    }
    // Selects the cabinet, fills the editor's header and closes the factory window before the
    // editor opens.
    selectOnly(n, d);
    showCabinetInEditor(n, d);
    m_factoryWindow->close();
    m_editorWindow->open(); // modal to the program, without a nested event loop
}

void TLineArrySonForm::showCabinetInEditor(int n, int d)
{
    const PanelDevice &rec = m_model.device(n, d);
    const CabinetLook look = m_model.look(n, d, m_centre.linkState() == centre::LinkState::Up);
    m_editorWindow->showCabinet(QStringLiteral("Device ID: %1").arg(d),
        "Version: " + text(rec.version), text(rec.name), lampColour(look.status),
        lampColour(look.signal));
}

void TLineArrySonForm::SyncEditorAddress()
{
    m_centre.syncEditorAddress();
}

void TLineArrySonForm::groupAssign(int n, int d, int g)
{
    if (!frame(n, d))
        return;
    // Group values are clamped to 0 to 15; for example, -1 becomes 0 and 20 becomes 15.
    g = std::clamp(g, 0, 15);
    m_centre.assignGroup(n, d, g);
    selectOnly(n, d);
    // Online, a grouped cabinet's header is shown in the editor. Offline, the editor shows the new
    // group only if this cabinet is the one it shows.
    if (g != 0 && m_editor.connected())
        showCabinetInEditor(n, d);
    else if (g != 0 && d == m_editor.shownDevice) {
        m_editorWindow->ShowGroup(g);
    }
    // The editor's meters are cleared whatever the group.
    m_editorWindow->ClearMeters();
}

// --- panel files ----------------------------------------------------------------------------

void TLineArrySonForm::setWatchEveryCabinet(bool on)
{
    m_centre.setWatchEveryCabinet(on);
    // Kept in the remembered settings, so later runs read it through rememberedWatchEveryCabinet.
    platform::Remembered().setValue(kWatchEveryKey, on);
}

bool TLineArrySonForm::watchEveryCabinet() const
{
    return m_centre.watchEveryCabinet();
}

bool TLineArrySonForm::rememberedWatchEveryCabinet()
{
    return platform::Remembered().value(kWatchEveryKey, true).toBool();
}

bool TLineArrySonForm::saveAs(const QString &file)
{
    QString why;
    // On failure, the detail names the file with the panel extension added, together with the
    // reason the centre gave.
    if (!m_centre.savePanelFile(file, &why)) {
        platform::showMessageWithDetail(this, "Sorry Save err!",
            unwritableFileText(withExtension(file, kPanelFileExtension), why));
        emit alarmRaised("Sorry Save err!: " + file);
        return false;
    }
    emit panelFileKnown();
    // Names the file the centre now holds, not the path the caller passed.
    emit actionDone("Saved " + QFileInfo(panelFile()).fileName());
    return true;
}

Load_AllParameter TLineArrySonForm::panelImage() const
{
    return m_centre.panelImage();
}

QString TLineArrySonForm::panelFile() const
{
    return m_centre.panelFile();
}

bool TLineArrySonForm::unsavedEdits() const
{
    return m_centre.unsavedEdits();
}

void TLineArrySonForm::SavePanelToCurrentFile()
{
    // Without a current panel file, nothing is saved.
    if (!panelFile().isEmpty())
        saveAs(panelFile());
}

bool TLineArrySonForm::load(const QString &file)
{
    // On failure, the operator sees a detail message and the page raises an alarm naming the file.
    if (!m_centre.loadPanelFile(file)) {
        platform::showMessageWithDetail(
            this, "File ERRO", unreadableFileText(file, kPanelFileKind));
        emit alarmRaised("File ERRO: " + file);
        return false;
    }
    emit panelFileKnown();
    emit actionDone("Loaded " + QFileInfo(file).fileName());
    return true;
}

void TLineArrySonForm::openLayout(
    const Load_AllParameter &image, const std::vector<protocol::CabinetTexts> &texts)
{
    m_centre.openLayout(image, texts);
}

void TLineArrySonForm::rebuildLayout()
{
    // The copy mode ends before its frames are deleted.
    endCopyMode();
    // m_loading makes drawLine skip the count warnings while the columns are rebuilt.
    m_loading = true;
    removeColumns();
    // The scroll area stays hidden while the old columns go and the new ones are built.
    m_scroll->hide();
    emit homePageLoaded();
    drawColumns();
    // One message for each line the model cut for having too many cabinets.
    for (int cut = 0; cut < m_model.linesCut(); ++cut)
        platform::showInformation("MAX Client!"); // once per line that had too many
    m_scroll->show();
    m_loading = false;
}

void TLineArrySonForm::resizeEvent(QResizeEvent *)
{
    // The bar first, then the columns in the room it leaves.
    placeCopyModeBar();
    placeColumns();
}

void TLineArrySonForm::placeColumns()
{
    const int width = m_scroll->width();
    // Room left over by four columns of 328, which together take 1312.
    const int spare = width - 4 * kColumnWidth;
    // Too narrow even so: a bar to scroll sideways takes its height from the page.
    const int height = m_scroll->height()
        - (spare < 5 * kMinColumnGap ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
    int gap = kColumnGap, left = kColumnLeft;
    // Below 100 + 4 × 22 = 188 spare pixels, the margin and gaps shrink. For example, a width of
    // 1400 leaves 88 spare, giving a gap of clamp(17, 4, 22) = 17 and a left margin of clamp(88 −
    // 68, 4, 100) = 20.
    if (spare < kColumnLeft + 4 * kColumnGap) {
        gap = std::clamp(spare / 5, kMinColumnGap, kColumnGap);
        left = std::clamp(spare - 4 * gap, kMinColumnGap, kColumnLeft);
    }
    // The columns take the page's height, whatever it is.
    const int columnHeight = std::max(height - kColumnTop - 10, kMinColumnHeight);
    for (int n = 1; n <= 4; ++n) {
        QWidget *panel = m_columnPanels[std::size_t(n)];
        if (!panel)
            continue;
        panel->setGeometry(
            left + (n - 1) * (kColumnWidth + gap), kColumnTop, kColumnWidth, columnHeight);
        // The device column fills the panel below the header.
        m_columns[std::size_t(n)]->resize(325, columnHeight - kHeaderHeight);
    }
    // The canvas is left margin + 4 × (column width + gap) wide. Its scroll area scrolls once the
    // page is narrower than that.
    m_canvas->setMinimumSize(
        left + 3 * (kColumnWidth + gap) + kColumnWidth + gap, kColumnTop + columnHeight + 10);
}

// --- compact view ---------------------------------------------------------------------------

QAction *TLineArrySonForm::buildCompactViewAction()
{
    auto *action = new QAction("Compact view", this);
    action->setObjectName("actCompactView");
    action->setCheckable(true);
    action->setToolTip("Smaller cabinet frames, so that a whole line of 12 fits a laptop screen");
    // Read before the toggle is connected, so setting the saved state here does not reach
    // setCompactView.
    action->setChecked(QSettings().value(kCompactViewKey, false).toBool());
    m_compact = action->isChecked();
    connect(action, &QAction::toggled, this, &TLineArrySonForm::setCompactView);
    return action;
}

void TLineArrySonForm::setCompactView(bool compact)
{
    // The setChecked below re-enters this method through toggled; this guard ends that call.
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_compactAction->setChecked(compact); // its own signal comes back here with nothing to do
    QSettings().setValue(kCompactViewKey, compact);
    const FrameStack stack = frameStack(compact);
    for (int n = 1; n <= 4; ++n) {
        auto *col = static_cast<QScrollArea *>(column(n));
        if (!col)
            continue;
        col->widget()->setFixedHeight(stack.canvasHeight());
        for (TTFrame_Line *f : m_frames[std::size_t(n)])
            if (f) {
                f->setCompact(compact);
                // A frame's device id is its position, so it moves to that position's top in the
                // new stack.
                f->move(3, stack.top(f->deviceId()));
            }
        // Keeps the line's newest frame in view after the switch.
        if (const int count = m_model.line(n).count)
            scrollToFrame(n, count - 1);
    }
}

void TLineArrySonForm::scrollToFrame(int n, int p)
{
    // The newest frame in view near the column's top; the scroll bar clamps the value.
    const FrameStack stack = frameStack(m_compact);
    // Normal view: position 0 gives 810, and position 11 gives -81, which the bar clamps to 0.
    // Compact view: position 0 gives 522 - 47 = 475.
    const int value = m_compact ? stack.top(p) - stack.pitch : 810 - 81 * p;
    auto *col = static_cast<DeviceColumn *>(column(n));
    col->verticalScrollBar()->setValue(value);
    // May raise the value so that position 0 is not cut off at the bottom.
    col->keepFootInView();
}
