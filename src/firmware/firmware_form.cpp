/*
 * Builds the firmware update dialog and a small restart countdown window, and turns the signals of
 * a FirmwareDialogue into text, gauge and lamp changes. FirmwareForm owns the dialogue and a
 * client that flushes its socket after each send. linkUp gives that client the socket and marks
 * the dialogue connected, and linkDown clears the flag. The operator picks a file with browse,
 * which unloads any earlier file before loading the new one; programClicked then starts the
 * transfer and locks the mode buttons until the dialogue reports finished. A non-spontaneous show
 * unloads the dialogue, closing through done makes it leave and emits closed, and TMainForm and
 * TCenterForm differ only in the FirmwareFormLook they pass.
 */
#include "firmware_form.h"

#include "firmware_tips.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QVBoxLayout>

using firmware::FirmwareDialogue;
using firmware::FirmwareImage;

namespace {

// The link lamp's colour while the link is up; setLamp writes its name into the lamp's style
// sheet.
const QColor kLampOn(0, 255, 0);

// Red bold label, used for every text of the restart window, including its countdown.
QLabel *redBold(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet("color: red; font-weight: bold;");
    return l;
}

// A read-only text pane named so that the tool tip table, which is keyed by object names, can
// reach it.
QPlainTextEdit *memo(const char *name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    return m;
}

// The button's own size, wider where its text needs it.
void fitButton(QPushButton *b, QSize size)
{
    // The height always comes from the look; the width is the look's unless the text's size hint
    // plus 8 pixels is larger, e.g. a look width of 115 and a hint of 130 give 138.
    b->setFixedSize(std::max(size.width(), b->sizeHint().width() + 8), size.height());
}

// Opens the file dialog in the folder last remembered for firmware and records the file chosen; a
// cancelled dialog returns an empty string, which browse takes as nothing chosen.
QString chooseWithDialog(QWidget *parent, const QString &filter)
{
    using Kind = platform::Remembered::FileKind;
    platform::Remembered remembered;
    const QString file
        = QFileDialog::getOpenFileName(parent, {}, remembered.folderFor(Kind::Firmware), filter);
    remembered.fileUsed(Kind::Firmware, file);
    return file;
}

} // namespace

// --- restart wait ---------------------------------------------------------------------------

TLoadwait::TLoadwait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("Loadwait");
    setWindowTitle("Loadwait");
    setFixedSize(327, 101);
    auto *grid = new QGridLayout(this);
    grid->addWidget(redBold("The Mechine  is being restarted...", this), 0, 0, 1, 2);
    grid->addWidget(redBold("Load....", this), 1, 0);
    // Starts empty; tick fills it once a second.
    m_countdown = redBold({}, this);
    m_countdown->setObjectName("lblCountdown");
    grid->addWidget(m_countdown, 1, 1);
    auto *gauge = new QProgressBar(this);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    grid->addWidget(gauge, 2, 0, 1, 2);
    // One tick a second: with kSeconds 5 the label reads 4S., 3S., 2S., 1S. and, on the fifth
    // tick, 0S. just before the window closes.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TLoadwait::tick);
}

void TLoadwait::start(QPoint where)
{
    // Resetting the count and the label lets a second restart count from the top even if an
    // earlier countdown was cut short.
    m_ticks = 0;
    m_countdown->clear();
    // Moved before it is shown, so the window first appears at the requested place.
    move(where);
    m_timer.start();
    show();
}

QString TLoadwait::countdown() const
{
    return m_countdown->text();
}

void TLoadwait::tick()
{
    ++m_ticks;
    // The label is written before the check, so the last tick still shows 0S. as the window
    // closes.
    m_countdown->setText(QStringLiteral("%1S.").arg(kSeconds - m_ticks));
    if (m_ticks < kSeconds)
        return;
    // Stopping the timer ends the ticks; the count goes back to zero so a later start or stray
    // tick counts afresh.
    m_timer.stop();
    close();
    m_ticks = 0;
}

// --- the update form ------------------------------------------------------------------------

FirmwareForm::FirmwareForm(const FirmwareFormLook &look, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_look(look)
    , m_dialogue(look.kind)
    , m_chooser(chooseWithDialog)
{
    setObjectName(look.objectName);
    QFont f = font();
    // The pixel size set on the form is inherited by every child built afterwards.
    f.setPixelSize(14);
    setFont(f);
    // build runs before applyToolTips because the tips are matched to object names that build
    // gives the children.
    build();
    platform::applyToolTips(this,
        firmwareToolTips(
            QString::fromLatin1(look.targetName), QString::fromLatin1(look.fileFilter)));
    m_loadwait = new TLoadwait(this);
    // The dialogue sends through m_client, which gets its socket only when linkUp is called.
    m_dialogue.setClient(&m_client);
    connect(&m_dialogue, &FirmwareDialogue::logged, this, &FirmwareForm::append);
    // The maximum is kept at least 1 because a 0..0 range makes QProgressBar show a busy
    // indicator; the "%v / %m" text is hidden while the total is unknown. The value is clamped to
    // the maximum, position 0 clears the transfer line, and a position within the total, e.g. 3 of
    // 10, refreshes it.
    connect(&m_dialogue, &FirmwareDialogue::progressChanged, this, [this](int position, int max) {
        m_gauge->setMaximum(std::max(1, max));
        m_gauge->setTextVisible(max > 0);
        m_gauge->setValue(std::min(position, m_gauge->maximum()));
        if (position == 0)
            m_transfer->clear();
        else if (position <= max)
            showTransfer();
    });
    // Each segment sent also refreshes the line with the new time left.
    connect(&m_dialogue, &FirmwareDialogue::segmentSent, this, &FirmwareForm::showTransfer);
    connect(&m_dialogue, &FirmwareDialogue::stalled, this, [this](int seconds) {
        // The form keeps waiting (closing it ends the update); it only says why nothing moves.
        m_transfer->setText(QStringLiteral("Waiting for the %1: no request for %2 s")
                                .arg(QString::fromLatin1(m_look.targetName))
                                .arg(seconds));
    });
    // The countdown window's top-left goes half-way across and a third of the way down the form;
    // mapToGlobal is needed because start takes screen coordinates.
    connect(&m_dialogue, &FirmwareDialogue::restartStarted, this, [this] {
        m_transfer->setText(QStringLiteral("All %1 segments sent; the target is restarting.")
                                .arg(m_dialogue.segmentCount()));
        m_loadwait->start(mapToGlobal(QPoint(width() / 2, height() / 3)));
    });
    // The mode panel is re-enabled on every finish, even when the dialogue holds no file and the
    // text is left as it was.
    connect(&m_dialogue, &FirmwareDialogue::finished, this, [this] {
        m_modePanel->setEnabled(true);
        if (!m_dialogue.loaded())
            return; // not this form's update
        // The target may report finished before it asked for every segment.
        m_transfer->setText(m_dialogue.complete()
                ? QStringLiteral("The update has finished.")
                : QStringLiteral("The update is incomplete: %1 of %2 segments were sent.")
                      .arg(m_dialogue.segmentsCovered())
                      .arg(m_dialogue.segmentCount()));
    });
    // A return to Loaded after the gauge has moved, while the form is visible, is taken as a
    // stopped transfer; the gauge value tells it apart from a fresh load.
    connect(&m_dialogue, &FirmwareDialogue::stateChanged, this, [this](FirmwareDialogue::State s) {
        if (s == FirmwareDialogue::State::Loaded && m_gauge->value() > 0 && isVisible())
            m_transfer->setText(QStringLiteral("Stopped. Press \"Program\" to start again."));
    });
    // Also sets the lamp's "lit" property to false, so linkLampLit reads false before any link
    // event.
    setLamp(false);
}

void FirmwareForm::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QString::fromLatin1(m_look.groupTitle), this);
    group->setObjectName("GroupBox1");
    outer->addWidget(group);
    auto *column = new QVBoxLayout(group);

    auto *statusRow = new QHBoxLayout;
    auto *status = new QLabel("Status:", group);
    QFont bold = status->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    status->setFont(bold);
    // The lamp is a button that never takes focus; its colour comes from the style sheet and its
    // state from the "lit" property.
    m_lamp = new QPushButton(group);
    m_lamp->setObjectName("xled");
    m_lamp->setFixedSize(76, 32);
    m_lamp->setFocusPolicy(Qt::NoFocus);
    statusRow->addWidget(status);
    statusRow->addWidget(m_lamp);
    statusRow->addStretch(1);
    column->addLayout(statusRow);

    auto *progressPanel = new QFrame(group);
    progressPanel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(progressPanel);
    grid->addWidget(new QLabel("Update Progress:", progressPanel), 0, 0);
    m_gauge = new QProgressBar(progressPanel);
    m_gauge->setObjectName("progres");
    m_gauge->setMinimumSize(395, 38);
    // Starts as 0 of 1, an empty bar, until the dialogue reports a total.
    m_gauge->setRange(0, 1);
    m_gauge->setValue(0);
    // Shows value and maximum, e.g. "3 / 10", once progressChanged makes the text visible.
    m_gauge->setFormat("%v / %m");
    m_gauge->setTextVisible(false);
    grid->addWidget(m_gauge, 0, 1);
    m_browse = new QPushButton("Fimware Browser", progressPanel);
    m_browse->setObjectName(m_look.browseName);
    fitButton(m_browse, m_look.browseSize);
    m_program = new QPushButton("Program", progressPanel);
    m_program->setObjectName("programBTN");
    fitButton(m_program, m_look.programSize);
    // Both buttons span the gauge row and the mode row.
    grid->addWidget(m_browse, 0, 2, 2, 1);
    grid->addWidget(m_program, 0, 3, 2, 1);

    m_modePanel = new QWidget(progressPanel);
    m_modePanel->setObjectName("rdpaneL");
    auto *modes = new QHBoxLayout(m_modePanel);
    modes->setContentsMargins(0, 0, 0, 0);
    m_normal = new QRadioButton("Normal Program", m_modePanel);
    m_normal->setObjectName("rbNormal");
    m_badRom = new QRadioButton("Bad Rom Program", m_modePanel);
    m_badRom->setObjectName("rbBadRom");
    // Only the button is checked here; the dialogue's mode changes through modeClicked or setMode.
    m_badRom->setChecked(true);
    modes->addWidget(m_normal);
    modes->addWidget(m_badRom);
    modes->addStretch(1);
    // The cabinet's look hides both buttons and the control centre's shows them.
    m_normal->setVisible(m_look.modeButtonsVisible);
    m_badRom->setVisible(m_look.modeButtonsVisible);
    connect(m_normal, &QRadioButton::clicked, this, [this] { modeClicked(0); });
    connect(m_badRom, &QRadioButton::clicked, this, [this] { modeClicked(1); });
    grid->addWidget(m_modePanel, 1, 0);
    // Which segment is on its way and how long the target will still be busy.
    m_transfer = new QLabel(progressPanel);
    m_transfer->setObjectName("lblTransfer");
    grid->addWidget(m_transfer, 1, 1);
    // Column 1 takes the spare width, so the gauge and the transfer line widen with the form.
    grid->setColumnStretch(1, 1);
    column->addWidget(progressPanel);

    column->addWidget(new QLabel("Process Log:", group));
    m_fileMemo = memo("fileMemo", group);
    column->addWidget(m_fileMemo, 1);

    // Diagnostics kept out of sight.
    for (const char *text : {"Receive Log below:", "Send Log below"})
        (new QLabel(text, this))->hide();
    m_memReceive = memo("memReceive", this);
    m_memSend = memo("memSend", this);
    m_memReceive->hide();
    m_memSend->hide();
    // The Recever pane exists only for target kinds that have one; otherwise it stays null and
    // append drops those lines.
    if (m_look.kind.hasRecever) {
        m_recever = memo("recever", this);
        m_recever->hide();
    }

    connect(m_browse, &QPushButton::clicked, this, &FirmwareForm::browse);
    connect(m_program, &QPushButton::clicked, this, &FirmwareForm::programClicked);
    // The look's client size, set after the layouts are filled.
    resize(m_look.clientSize);
}

void FirmwareForm::append(FirmwareDialogue::Log log, const QString &line)
{
    // Process lines go to the visible log, which is never trimmed.
    QPlainTextEdit *target = m_fileMemo;
    switch (log) {
    case FirmwareDialogue::Log::Process:
        break;
    case FirmwareDialogue::Log::Receive:
        target = m_memReceive;
        break;
    case FirmwareDialogue::Log::Send:
        target = m_memSend;
        break;
    case FirmwareDialogue::Log::Recever:
        target = m_recever;
        break;
    }
    // Only the Recever log can be without a pane.
    if (!target)
        return;
    // A hidden log that holds more than kMemoLines (300) lines is emptied before the next line is
    // added, so it never grows without bound.
    if (target != m_fileMemo && target->blockCount() > kMemoLines)
        target->clear();
    target->appendPlainText(line);
}

void FirmwareForm::showTransfer()
{
    // The segment the gauge shows: the one the target asked for last.
    const qint64 seconds = (m_dialogue.timeLeftMs() + 999) / 1000;
    m_transfer->setText(QStringLiteral("Segment %1 of %2, about %3 s left")
                            .arg(m_gauge->value())
                            .arg(m_dialogue.segmentCount())
                            .arg(seconds));
}

int FirmwareForm::FlushingClient::send(const protocol::Byte *data, int count)
{
    // Without a socket, before linkUp, only the base send runs.
    const int n = NetClient::send(data, count);
    if (socket())
        socket()->flush();
    return n;
}

void FirmwareForm::linkUp(QTcpSocket *socket)
{
    // The socket is handed over before the dialogue learns it is connected, so anything it sends
    // from then on goes through the new socket.
    m_client.setSocket(socket);
    m_dialogue.setConnected(true);
    setLamp(true);
}

void FirmwareForm::linkDown()
{
    // The client keeps its socket; only the dialogue's flag and the lamp change.
    m_dialogue.setConnected(false);
    setLamp(false);
}

bool FirmwareForm::linkLampLit() const
{
    // The lamp's state is read from its dynamic property, not from its style sheet.
    return m_lamp->property("lit").toBool();
}

void FirmwareForm::setLamp(bool lit)
{
    m_lamp->setProperty("lit", lit);
    m_lamp->setStyleSheet(lit
            ? QStringLiteral("background: %1; border: 1px solid gray;").arg(kLampOn.name())
            : QStringLiteral("border: 1px solid gray;"));
}

void FirmwareForm::setMode(int mode)
{
    // Unlike a click, setChecked emits no clicked signal, so modeClicked is not called; a mode
    // matching neither constant leaves both buttons unchecked.
    m_dialogue.setMode(mode);
    m_normal->setChecked(mode == FirmwareDialogue::NormalMode);
    m_badRom->setChecked(mode == FirmwareDialogue::BadRomMode);
}

void FirmwareForm::modeClicked(int tag)
{
    m_dialogue.setMode(tag);
    // Logs the requested tag and then the mode the dialogue reports, into the hidden Receive log;
    // the two differ if the dialogue kept another mode.
    append(FirmwareDialogue::Log::Receive, QStringLiteral("Clicked tag is :%1").arg(tag));
    append(FirmwareDialogue::Log::Receive,
        QStringLiteral("again Clicked tag is :%1").arg(m_dialogue.mode()));
}

void FirmwareForm::showModal()
{
    // Application-modal through show rather than exec, so the call returns at once.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void FirmwareForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, e.g. restoring a minimised window, and
    // must not reset a running update.
    if (e->spontaneous())
        return;
    setWindowTitle(QString::fromLatin1(m_look.windowText));
    // Each deliberate opening starts with no file loaded and the modes free.
    m_dialogue.unload();
    m_modePanel->setEnabled(true);
    if (m_look.logTargetOnShow)
        append(FirmwareDialogue::Log::Process,
            QStringLiteral("onLineUpdate id is : %1  line ID : %2")
                .arg(m_dialogue.deviceId())
                .arg(m_dialogue.lineAddress()));
}

void FirmwareForm::browse()
{
    // No file stays loaded while the dialog is open, nor after it is cancelled.
    m_dialogue.unload();
    const QString path = m_chooser(this, QString::fromLatin1(m_look.fileFilter));
    // A cancelled dialog leaves the dialogue unloaded.
    if (path.isEmpty())
        return;
    const FirmwareImage::Refusal refusal = m_dialogue.loadFile(path);
    // The refusal text is shown with the path as its detail.
    if (refusal != FirmwareImage::Refusal::None)
        platform::showMessageWithDetail(this, FirmwareImage::refusalText(refusal), path);
}

void FirmwareForm::programClicked()
{
    // NoFile asks for a file, Offline returns with the panel still enabled, and Started and
    // NoSuchMode lock the panel until finished arrives.
    switch (m_dialogue.program()) {
    case FirmwareDialogue::ProgramResult::NoFile:
        platform::showInformation("Please Input File!!", this); // the modal form would block it
        break;
    case FirmwareDialogue::ProgramResult::Offline:
        return;
    case FirmwareDialogue::ProgramResult::Started:
    case FirmwareDialogue::ProgramResult::NoSuchMode:
        break;
    }
    m_modePanel->setEnabled(false);
}

void FirmwareForm::done(int result)
{
    // The dialogue lets go before closed is emitted and before the dialog hides, so listeners to
    // closed find it already left.
    m_dialogue.leave();
    emit closed();
    QDialog::done(result);
}

// --- the two forms --------------------------------------------------------------------------

TMainForm::TMainForm(QWidget *parent)
    : FirmwareForm(
        {firmware::TargetKind::cabinet(), "TMainForm", "Firmware", "Fireware Update", "*.LMCU",
            "firmwareOpenBtn", {115, 53}, {115, 53}, {925, 399}, false, true, "cabinet"},
        parent)
{
}

// The control centre's look: "*.bin" files, browse 134×40, program 134×41, client 932×407, mode
// buttons shown and no target line in the log on show.
TCenterForm::TCenterForm(QWidget *parent)
    : FirmwareForm({firmware::TargetKind::centre(), "TCenterForm", "ControlCenterUpdate  Ver 1.0.0",
                       "ControlCenterUpdate", "*.bin", "btnOpenBtn", {134, 40}, {134, 41},
                       {932, 407}, true, false, "control centre"},
        parent)
{
}
