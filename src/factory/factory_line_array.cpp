/*
 * Builds the factory editor window over a FactoryEditorPath. Control handlers turn steps, typed
 * entries and curve drags into block edits that go through the path to the model. The model's
 * `changed` signal drives a refresh of just the part named, or of everything for a recall. Opening
 * asks for the factory password once per run, then shows the window and requests a recall. Each
 * path's curve is drawn with EQ handles numbered path*10+band and crossover handles
 * path*10+8+filter, which dragging decodes back.
 */
#include "factory_line_array.h"

#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/key_filter.h"
#include "controls/meter_liveness.h"
#include "controls/picture_panels.h"
#include "edit/drawer.h"
#include "edit/editor_look.h"
#include "edit/file_buttons.h"
#include "edit/handle_drag.h"
#include "edit/history_controls.h"
#include "edit/measurement_bar.h"
#include "edit/typed_entry.h"
#include "edit/window_keys.h"
#include "factory_editor_path.h"
#include "factory_password_dialog.h"
#include "factory_path_box.h"
#include "factory_tips.h"
#include "factory_values.h"
#include "platform/platform.h"
#include "platform/tool_tips.h"
#include "protocol/parameter_files.h"
#include "tuning/eq_import.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace factory;
using edit::BlockId;
using edit::BlockValue;
using edit::EditAddress;
using protocol::ByteView;

namespace {

using look::kAqua;
using look::kSilver;
using look::kSkyBlue;
// Colour of a band's row label while its handle is not hovered.
const QColor kText(0xDF, 0xE6, 0xEE);
// Path 0 red, path 1 yellow: curves, crossover handles and the selected curve button.
const QColor kPathColour[2] = {Qt::red, Qt::yellow};
// Handle colours of the bands of each path.
const QColor kHandleColour[2][8] = {
    {Qt::red, Qt::yellow, Qt::magenta, Qt::cyan, QColor(0, 255, 0), QColor(0xA6, 0xCA, 0xF0),
        QColor(0x99, 0xB4, 0xD1), QColor(0x80, 0x80, 0)},
    {QColor(0x80, 0x80, 0x80), QColor(0x80, 0, 0), QColor(0, 0x80, 0), QColor(Qt::white),
        QColor(0, 0, 0x80), Qt::magenta, QColor(0, 0x80, 0x80), QColor(255, 165, 0)},
};
// Pen widths of the curves: the plot adapter adds 2 to these (3, 4 and 5 pixels).
constexpr int kPenEdit = 1, kPenGain = 2, kPenSelected = 3;

} // namespace

TFactoryLine_Array::TFactoryLine_Array(QWidget *parent)
    : TFactoryLine_Array(*new factory::FactoryEditorPath, parent)
{
    // The path made above has no other owner; as a child it is deleted with the window, and its
    // own model with it.
    m_path.setParent(this); // without a centre: the window's own path, gone with it
}

TFactoryLine_Array::TFactoryLine_Array(factory::FactoryEditorPath &path, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , FactoryEditorView(*this, path.settings(), path.rule())
    , m_path(path)
{
    setObjectName("TFactoryLine_Array");
    build();
    // A build without the factory receive path never shows a cabinet's factory settings.
    setWindowTitle(m_offline->title(m_path.takesFrames()
            ? QStringLiteral("Factory Line Array")
            : QStringLiteral("Factory Line Array - shows no cabinet's factory settings")));
    // Both meters are watched with ResetMeters as the callback; showChange reports each meter
    // frame with heard(), and goOffline calls fall().
    m_meterLiveness = new MeterLiveness(
        {m_meters[0], m_meters[1]}, [this] { ResetMeters(); }, this);
    platform::applyToolTips(this, factoryToolTips());
    addEscapeClose(this);
    // Every model change, whoever made it, is shown through showChange.
    connect(&m_m, &FactoryEditorModel::changed, this, &TFactoryLine_Array::showChange);
    connect(&m_path, &FactoryEditorPath::addressed, this, &TFactoryLine_Array::ResetMeters);
    // RefreshAll recomputes only the EQ bands, so the crossover curves are recomputed here before
    // the first draw.
    for (int path = 0; path < 2; ++path) {
        m_m.processors.eq.recomputeAll(path);
        m_m.processors.xover.recomputeAll(path);
    }
    RefreshAll();
    // Paints the curve buttons and draws the current path's curve with the thick pen.
    selectPath(m_m.currentPath);
}

TFactoryLine_Array::~TFactoryLine_Array() = default;

// --- opening and addressing ------------------------------------------------------------------

void TFactoryLine_Array::Open(bool editorOnline, int line, int deviceId)
{
    m_notice->clear();
    // Once unlocked, the password is not asked again; online, the cabinet is the one the device
    // editor addresses, so only an offline opening binds it here.
    if (m_path.unlocked()) {
        if (!editorOnline)
            bindAddressAtOpening(line, deviceId);
        showNormal();
        raise();
        requestRecall();
        return;
    }
    // Opened non-modally; unlock runs only on acceptance, and a rejected dialog leaves the window
    // closed and locked.
    auto *dialog = new TFactoryPassword(this);
    connect(dialog, &QDialog::accepted, this,
        [this, editorOnline, line, deviceId] { unlock(editorOnline, line, deviceId); });
    dialog->open();
}

void TFactoryLine_Array::unlock(bool editorOnline, int line, int deviceId)
{
    m_path.unlock();
    // Meters are zeroed before the window shows so no stale level appears.
    for (CMeter *m : findChildren<CMeter *>())
        m->SetMetetvalue(0);
    if (!editorOnline)
        bindAddressAtOpening(line, deviceId);
    show();
    raise();
    requestRecall();
    emit unlockedFor(line, deviceId);
}

void TFactoryLine_Array::bindAddressAtOpening(int line, int deviceId)
{
    m_path.openAt(line, deviceId);
}

void TFactoryLine_Array::requestRecall()
{
    m_m.requestRecall();
}

void TFactoryLine_Array::goOnline(protocol::Client *client)
{
    m_m.goOnline(client);
    m_offline->set(false);
}

void TFactoryLine_Array::goOffline(bool byOperator)
{
    m_m.goOffline();
    m_meterLiveness->fall();
    // byOperator picks the Disconnected mark, otherwise Lost.
    m_offline->set(true, byOperator ? OfflineMark::Why::Disconnected : OfflineMark::Why::Lost);
}

void TFactoryLine_Array::setReconnect(std::function<void()> reconnect)
{
    m_offline->setReconnect(std::move(reconnect));
}

FPresetParameter &TFactoryLine_Array::slot(int index)
{
    // A flat index into the snapshot table, not the line and group pair.
    return m_m.snapshots.atIndex(index);
}

void TFactoryLine_Array::captureIntoSlot(int index)
{
    m_m.captureInto(slot(index));
}

// --- edits ------------------------------------------------------------------------------------

void TFactoryLine_Array::applyEdit(const BlockId &block, const BlockValue &value, Pace pace)
{
    m_path.editShown(block, value, pace);
}

QByteArray TFactoryLine_Array::settings()
{
    // Captures the processors first, so the bytes returned are the shown settings and not a stale
    // slot; loadFile uses this for its before and after.
    m_m.captureSlot();
    return edit::frameBytes(m_m.currentSlot().bytes());
}

void TFactoryLine_Array::setSettings(const EditAddress &a, const QByteArray &bytes)
{
    FPresetParameter stored;
    // The history's bytes become a preset frame and are handed over for the cabinet at address
    // `a`.
    stored.assign(
        ByteView(reinterpret_cast<const protocol::Byte *>(bytes.constData()), bytes.size()));
    m_m.takeSettings(stored, a.line, a.device, a.group);
}

QString TFactoryLine_Array::placeText(const EditAddress &a) const
{
    return QStringLiteral("Factory line %1 cabinet %2").arg(a.line).arg(a.device);
}

namespace {

BlockId eqBand(int path, int band)
{
    return {FBlockEqBand, path, band};
}

BlockId filter(int path, int f)
{
    return {FBlockCrossover, path, f};
}

int toggled(int v)
{
    // Zero becomes 1 and any other value 0.
    return v ? 0 : 1;
}

} // namespace

void TFactoryLine_Array::eqFrequencyStep(int path, int band, int hz)
{
    // EQ band fields: 0 type, 1 frequency, 2 gain index, 3 Q, 4 bypass; only frequency steps are
    // Stepped, the rest go Now.
    changeField(eqBand(path, band), 1, hz, Pace::Stepped);
}

void TFactoryLine_Array::eqGainStep(int path, int band, int index)
{
    changeField(eqBand(path, band), 2, index, Pace::Now);
}

void TFactoryLine_Array::eqQStep(int path, int band, int index)
{
    changeField(eqBand(path, band), 3, index, Pace::Now);
}

void TFactoryLine_Array::eqTypeChosen(int path, int band, int listIndex)
{
    // The list starts at Peak for type 1, so list index 0 becomes type 1.
    changeField(eqBand(path, band), 0, listIndex + 1, Pace::Now);
}

void TFactoryLine_Array::eqBypassClicked(int path, int band)
{
    changeField(
        eqBand(path, band), 4, toggled(m_m.processors.eq.band(path, band).bypass), Pace::Now);
}

void TFactoryLine_Array::xoverTypeChosen(int path, int f, int listIndex)
{
    // Crossover fields: 0 type index, used as the list's index, 1 frequency.
    changeField(filter(path, f), 0, listIndex, Pace::Now);
}

void TFactoryLine_Array::xoverFrequencyStep(int path, int f, int hz)
{
    changeField(filter(path, f), 1, hz, Pace::Now);
}

void TFactoryLine_Array::pathGainStep(int path, int step)
{
    change({FBlockGain, path}, {step}, Pace::Now);
}

void TFactoryLine_Array::delayStep(int path, int step)
{
    change({FBlockDelay, path}, {step}, Pace::Now);
}

void TFactoryLine_Array::polarityClicked(int path)
{
    change({FBlockPolarity, path}, {toggled(m_m.processors.invert.polarity(path))}, Pace::Now);
}

void TFactoryLine_Array::muteClicked(int path)
{
    change({FBlockMute, path}, {toggled(m_m.processors.mute.mute(path))}, Pace::Now);
}

void TFactoryLine_Array::compressorStep(int path, int value, int step)
{
    // The fields in the order of FactoryPathBox::CompressorValue.
    const std::size_t field = value == FactoryPathBox::Threshold ? 0
        : value == FactoryPathBox::Ratio                         ? 1
        : value == FactoryPathBox::Attack                        ? 2
        : value == FactoryPathBox::Decay                         ? 3
                                                                 : 4;
    changeField({FBlockCompressor, path}, field, step, Pace::Now);
}

void TFactoryLine_Array::limiterBypassClicked(int path)
{
    change({FBlockLimiterBypass, path}, {toggled(m_m.processors.limiterBypass.bypass(path))},
        Pace::Now);
}

void TFactoryLine_Array::clipLedStep(int step)
{
    change({FBlockClipLed}, {step}, Pace::Now);
}

// --- typed entry ------------------------------------------------------------------------------

void TFactoryLine_Array::eqFrequencyEntered(int path, int band)
{
    // Only a value typedWhole gives back goes on; otherwise nothing is edited.
    if (const auto hz = typedWhole(this, pathBox(path)->rows[std::size_t(band)]->freq))
        eqFrequencyStep(path, band, *hz);
}

void TFactoryLine_Array::eqGainEntered(int path, int band)
{
    if (const auto db = typedDecimal(this, pathBox(path)->rows[std::size_t(band)]->gain))
        eqGainStep(path, band, FEQSort(FEQSortKind::EqGain, *db));
}

void TFactoryLine_Array::eqQEntered(int path, int band)
{
    if (const auto q = typedDecimal(this, pathBox(path)->rows[std::size_t(band)]->q))
        eqQStep(path, band, FEQSort(FEQSortKind::Q, *q));
}

void TFactoryLine_Array::xoverFrequencyEntered(int path, int filter)
{
    if (const auto hz = typedWhole(this, pathBox(path)->xoverFreq[std::size_t(filter)]))
        xoverFrequencyStep(path, filter, *hz);
}

void TFactoryLine_Array::pathGainEntered(int path)
{
    if (const auto db = typedDecimal(this, pathBox(path)->gain))
        pathGainStep(path, FEQSort(FEQSortKind::PathGain, *db));
}

void TFactoryLine_Array::thresholdEntered(int path)
{
    QLineEdit *edit = pathBox(path)->compressorEdit[FactoryPathBox::Threshold];
    if (const auto db = typedDecimal(this, edit))
        compressorStep(path, FactoryPathBox::Threshold, thresholdStep(*db));
}

// --- displays ---------------------------------------------------------------------------------

void TFactoryLine_Array::UpEQData(int path, int band)
{
    // A band outside the bank is ignored.
    if (!protocol::EqBank::validBand(path, band))
        return;
    const protocol::EqBand &e = m_m.processors.eq.band(path, band);
    // The row's type list starts at type 1, so type 1 shows as list index 0.
    pathBox(path)->rows[std::size_t(band)]->show({e.type - 1, e.frequency, e.gainIndex, e.qIndex,
        QString::fromStdString(eqGainText(e.gainIndex)), QString::fromStdString(qText(e.qIndex)),
        e.bypass != 0});
    // Q grips show only for a band that is not bypassed.
    m_drawer->showQGrips(path * 10 + band, e.qIndex, !e.bypass);
    RedrawCurve(path, kPenEdit);
}

void TFactoryLine_Array::RefreshXover(int path, int filter)
{
    if (!protocol::CrossoverBank::validFilter(path, filter))
        return;
    const protocol::CrossoverFilter &x = m_m.processors.xover.filter(path, filter);
    pathBox(path)->showCrossover(filter, x.typeIndex, x.frequency);
    RedrawCurve(path, kPenEdit);
}

void TFactoryLine_Array::RefreshGain()
{
    for (int p = 0; p < 2; ++p) {
        pathBox(p)->showGain(m_m.processors.gain.gain(p));
        RedrawCurve(p, kPenGain);
    }
}

void TFactoryLine_Array::RefreshDelay()
{
    for (int p = 0; p < 2; ++p)
        pathBox(p)->showDelay(m_m.processors.delay.delay(p));
}

void TFactoryLine_Array::RefreshPolarity()
{
    for (int p = 0; p < 2; ++p)
        pathBox(p)->showPolarity(m_m.processors.invert.polarity(p));
}

void TFactoryLine_Array::RefreshMute(int path)
{
    if (protocol::validPath(path))
        paintFace(m_mute[std::size_t(path)], m_m.processors.mute.mute(path) ? Qt::red : kAqua);
}

void TFactoryLine_Array::RefreshCompressor(int path)
{
    if (protocol::validPath(path))
        pathBox(path)->showCompressor(
            m_m.processors.limiter.settings(path), m_m.processors.limiterBypass.bypass(path));
}

void TFactoryLine_Array::RefreshClipLed()
{
    const int step = m_m.processors.clipLed.step();
    {
        // Blocks the spin box's own change signal while it is set from the model, so showing a
        // value does not turn into a new clip LED edit.
        const QSignalBlocker block(m_clipLedUpDown);
        m_clipLedUpDown->setValue(step);
    }
    m_clipLed->setText(QString::fromStdString(clipLedText(step)));
}

void TFactoryLine_Array::RefreshMeters()
{
    for (int p = 0; p < 2; ++p) {
        m_meters[std::size_t(p)]->SetMetetvalue(m_m.processors.meter.level(p));
        m_limitLights[std::size_t(p)]->setColor(
            m_m.processors.meter.limiting(p) ? QColor(Qt::red) : kSilver);
    }
}

void TFactoryLine_Array::ResetMeters()
{
    for (int p = 0; p < 2; ++p) {
        m_meters[std::size_t(p)]->SetMetetvalue(0);
        m_limitLights[std::size_t(p)]->setColor(kSilver);
    }
}

void TFactoryLine_Array::RefreshAll()
{
    RefreshClipLed();
    for (int p = 0; p < 2; ++p) {
        for (int b = 0; b < 8; ++b) {
            // Each band's curve is recomputed before it is shown, so a recall's new values are
            // drawn.
            m_m.processors.eq.recompute(p, b);
            UpEQData(p, b);
        }
        RefreshMute(p);
    }
    RefreshDelay();
    RefreshGain();
    for (int p = 0; p < 2; ++p)
        for (int f = 0; f < 2; ++f)
            RefreshXover(p, f);
    for (int p = 0; p < 2; ++p)
        RefreshCompressor(p);
    RefreshPolarity();
}

void TFactoryLine_Array::RedrawCurve(int path, int pen)
{
    const FactoryProcessorSet &p = m_m.processors;
    for (int f = 0; f < 2; ++f)
        m_drawer->placeHandle(0, p.xover.filter(path, f).frequency, 0, kPathColour[path],
            path * 10 + 8 + f, false, Drawer::CrossoverHandle);
    const double gain = m_m.pathGainDb(path);
    for (int b = 0; b < 8; ++b) {
        const protocol::EqBand &e = p.eq.band(path, b);
        // EQ handles sit at the path gain plus the band's gain in dB, so a path gain change moves
        // every handle; path 1 band 3 is handle 13.
        m_drawer->placeHandle(gain + p.eq.gainDb(e.gainIndex), e.frequency, e.qIndex,
            kHandleColour[path][b], path * 10 + b, e.bypass != 0, Drawer::EqHandle);
    }
    const dsp::Curve curve = m_m.composeCurve(path);
    m_drawer->drawCurve(pen, curve.data(), int(curve.size()), path, kPathColour[path]);
    // Only the current path's curve redraws the measurement bar.
    if (path == m_m.currentPath)
        m_measure->redraw();
}

void TFactoryLine_Array::selectPath(int path)
{
    if (!protocol::validPath(path))
        return;
    // Set before redrawing, since RedrawCurve compares against currentPath to redraw the
    // measurement bar.
    m_m.currentPath = path;
    RedrawCurve(1 - path, kPenEdit);
    RedrawCurve(path, kPenSelected);
    paintFace(m_curveButtons[std::size_t(path)], kPathColour[path]);
    paintFace(m_curveButtons[std::size_t(1 - path)], kSkyBlue);
}

// --- dragging on the curve --------------------------------------------------------------------

void TFactoryLine_Array::plotMove(QPoint at)
{
    // While a handle is held, movement drags it instead of hovering.
    if (m_drag->held() >= 0) {
        dragTo(m_drag->held(), at);
        return;
    }
    const int path = m_m.currentPath;
    int hovered = -1;
    // The first hit of a band that is not bypassed wins; bypassed bands never hover.
    for (int b = 0; b < 8 && hovered < 0; ++b)
        if (!m_m.processors.eq.band(path, b).bypass
            && HandleDrag::hits(at, m_drawer->handleCentre(path * 10 + b)))
            hovered = b;
    for (int b = 0; b < 8; ++b) {
        const QColor c = b == hovered ? kHandleColour[0][b] : kText;
        pathBox(path)->rowLabels[std::size_t(b)]->setStyleSheet(
            QStringLiteral("color: %1;").arg(c.name()));
    }
    if (hovered >= 0) {
        m_highlighted = hovered;
        RedrawCurve(path, kPenSelected);
        m_plot->setCursor(Qt::PointingHandCursor);
        return;
    }
    bool onGrip = false;
    // Q grips are checked only after some band has been highlighted.
    if (m_highlighted >= 0)
        for (QPoint g : m_drawer->qGripCentres())
            onGrip = onGrip || HandleDrag::hits(at, g);
    m_plot->setCursor(onGrip ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void TFactoryLine_Array::plotPress(QPoint at)
{
    const int path = m_m.currentPath;
    // A negative answer means no handle was taken; bypassed bands are passed in so they are not
    // taken.
    if (m_drag->take(at, path, [&](int band) { return m_m.processors.eq.band(path, band).bypass; })
        >= 0)
        m_plot->setCursor(Qt::PointingHandCursor);
}

void TFactoryLine_Array::plotRelease()
{
    m_drag->release();
}

void TFactoryLine_Array::dragTo(int handle, QPoint at)
{
    // Handle 13 is path 1 band 3; handle 18 is path 1 filter 0, since any n of 8 or more is a
    // crossover.
    const int path = handle / 10, n = handle % 10;
    FactoryProcessorSet &p = m_m.processors;
    if (n >= 8) {
        const int f = n - 8;
        // A filter of type index 0, Bypass in the list, is not dragged.
        if (p.xover.filter(path, f).typeIndex == 0)
            return;
        const int hz = m_drag->frequency(at, p.xover.filter(path, f).frequency);
        // A high-pass filter never passes its low-pass filter, nor the other way round.
        const int lowPass = p.xover.filter(path, 1).frequency;
        const int highPass = p.xover.filter(path, 0).frequency;
        // With the low-pass at 2000 Hz, a high-pass dragged to 2500 Hz is refused; an equal
        // frequency is allowed.
        if ((f == 0 && hz > lowPass) || (f == 1 && hz < highPass))
            return;
        changeField(filter(path, f), 1, hz, Pace::Dragged);
        return;
    }
    if (p.eq.band(path, n).bypass)
        return;
    // The whole block is read first so type, Q and bypass go out unchanged with the new gain and
    // frequency.
    BlockValue v = readFactoryBlock(p, eqBand(path, n));
    // The level times 2 plus 48 becomes the gain index: a level of 3 gives 54.
    v[2] = m_drag->level(at, m_m.pathGainDb(path), 48) * 2 + 48;
    v[1] = m_drag->frequency(at, p.eq.band(path, n).frequency);
    change(eqBand(path, n), v, Pace::Dragged);
}

// --- what the settings tell changed -----------------------------------------------------------

void TFactoryLine_Array::showChange(const FactoryChange &change)
{
    // Nothing is redrawn for an edit still awaiting its echo.
    if (change.awaitingEcho)
        return; // an edit sent: its echo shows it
    switch (change.command) {
    case FCmdPathMute:
        RefreshMute(change.path);
        return;
    case FCmdLimiter:
    case FCmdLimiterBypass:
        RefreshCompressor(change.path);
        return;
    case FCmdEQ:
        UpEQData(change.path, change.index);
        return;
    case FCmdCrossover:
        RefreshXover(change.path, change.index);
        return;
    case FCmdMeter:
        m_meterLiveness->heard();
        RefreshMeters();
        return;
    case FCmdGain:
        RefreshGain();
        return;
    case FCmdDelay:
        RefreshDelay();
        return;
    case FCmdInvert:
        RefreshPolarity();
        return;
    case FCmdClipLed:
        RefreshClipLed();
        return;
    case FCmdRecall:
        // A recall, or any change of every setting at once, redraws everything.
        RefreshAll();
        return;
    default:
        return;
    }
}

// --- files ------------------------------------------------------------------------------------

namespace {

const FileWords kFactoryFiles {"factory file", "File err! NO Factory File..",
    FactoryFileOperator::kKind, FactoryFileOperator::kExtension};

} // namespace

bool TFactoryLine_Array::saveFile(const QString &name)
{
    return runSave(
        this, name, kFactoryFiles, [&](QString *why) { return m_m.saveFile(name, why); },
        [this](const QString &words, bool failed) {
            emit fileDone(words, failed, m_m.line, m_m.deviceId);
        });
}

bool TFactoryLine_Array::loadFile(const QString &name)
{
    // Captured before the load so the history can put the old settings back.
    const QByteArray before = settings();
    const auto load = [&](bool unsealed) { return m_m.loadFile(name, unsealed); };
    const auto taken = [&] {
        // Without a history the load is simply not recorded.
        if (m_history)
            m_history->record(new edit::SettingsEdit(
                *this, address(), "LOAD " + QFileInfo(name).fileName(), before, settings()));
    };
    // The file's name shows whether or not it was one.
    const auto done = [&](const QString &words, bool failed) {
        // The label shows the file's name whether or not it was a factory file.
        m_fileLabel->setText(name);
        emit fileDone(words, failed, m_m.line, m_m.deviceId);
    };
    return runLoad<FactoryEditorModel::LoadResult>(this, name, kFactoryFiles, load, taken, done);
}
