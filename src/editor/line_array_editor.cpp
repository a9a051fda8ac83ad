/*
 * Implements the Line Array editor window, which shows channel 0 of the EditorModel's processors:
 * eight EQ bands, two crossover filters, gain, delay, polarity, mutes, bypasses and meters.
 * Control actions, slider drags and drags on the response curve become block edits through change
 * and changeField. applyEdit passes each edit on to the DeviceEditorPath. The model then emits
 * changed, and showChange picks the refresh for the command; while an echo is awaited it redraws
 * only the curve. The window tells the path which block is being dragged. An application-wide
 * event filter keeps the wheel and keys away from drop-down lists and up-downs.
 */
#include "line_array_editor.h"
#include "edit/drag_events.h"
#include "edit/handle_drag.h"

#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/group_colours.h"
#include "controls/meter_liveness.h"
#include "controls/meter_scale.h"
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "controls/slider.h"
#include "device_edit_rule.h"
#include "edit/editor_look.h"
#include "edit/eq_row.h"
#include "edit/file_buttons.h"
#include "edit/history_controls.h"
#include "edit/measurement_bar.h"
#include "edit/typed_entry.h"
#include "edit/window_keys.h"
#include "editor_tips.h"
#include "platform/platform.h"
#include "platform/tool_tips.h"
#include "plot/editor_curve.h"
#include "protocol/cabinet_address.h"
#include "protocol/frame_describer.h"
#include "protocol/parameter_files.h"
#include "tuning/eq_import.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace protocol;
using edit::BlockId;
using edit::BlockValue;
using edit::EditAddress;

namespace {

using look::kAqua;
using look::kSilver;
using look::kSkyBlue;
// Red marks the active state: a path muted, a bypass on, polarity inverted, a limiter holding, or
// the cabinet muted.
const QColor kRed(Qt::red);

} // namespace

// build() comes first because the meter watcher, the tooltips and the focus loop below all look up
// children that build creates. Every EQ band and both filters of channel 0 are recomputed before
// RefreshAll draws the curve.
TLine_Array::TLine_Array(DeviceEditorPath &path, QWidget *parent)
    : QDialog(parent)
    , DeviceEditorView(*this, path.settings(), path.rule())
    , m_path(path)
{
    setObjectName("TLine_Array");
    setWindowTitle("Line Array");
    build();
    // The callback drops both meters and their limit lamps to zero. showChange reports each meter
    // frame to the watcher with heard, and linkDown calls fall.
    m_meterLiveness = new MeterLiveness(
        {m_meters[0], m_meters[1]},
        [this] {
            RefreshMeter(0, true);
            RefreshMeter(1, true);
        },
        this);
    platform::applyToolTips(this, editorToolTips());
    addEscapeClose(this);
    // The rule asks this window which block is being dragged so it can hold back echoes of that
    // block. The destructor clears the callback before the window goes.
    m_path.setDragged([this] { return draggedBlock(); });
    connect(&m_m, &EditorModel::changed, this, &TLine_Array::showChange);
    // The wheel never changes a drop-down list or an up-down of the program.
    qApp->installEventFilter(this);
    // The up-downs show only their arrows: the keyboard focus never sits in their digits.
    for (QSpinBox *s : findChildren<QSpinBox *>()) {
        s->setFocusPolicy(Qt::NoFocus);
        if (auto *digits = s->findChild<QLineEdit *>())
            digits->setFocusPolicy(Qt::NoFocus);
    }
    for (int b = 0; b < 8; ++b)
        m_m.processors.eq.recompute(0, b);
    m_m.processors.xover.recomputeAll(0);
    RefreshAll();
}

// The drag callback captures this, so it is unset first. The event filter was installed on the
// whole application, so it must be removed here.
TLine_Array::~TLine_Array()
{
    m_path.setDragged(nullptr);
    qApp->removeEventFilter(this);
    // The focus leaves a Q box as the window goes: nothing is taken then.
    for (QObject *watch : m_qWatches)
        delete watch;
}

template<class T> T *TLine_Array::named(const QString &name) const
{
    return findChild<T *>(name);
}

// --- link -----------------------------------------------------------------------------------

void TLine_Array::AttachLink(protocol::Client *client)
{
    // Binds the processors to the client, marks the model online and clears the offline mark on
    // the window.
    m_m.bind(client);
    m_m.setConnected(true);
    m_offline->set(false);
}

// Reads the group from the model, so the model must already be addressed to the cabinet. Besides
// the labels, it moves the history's home to this address and zeroes the meters.
void TLine_Array::showCabinet(const QString &device, const QString &version, const QString &name,
    const QColor &status, const QColor &signal)
{
    named<QLabel>("Label_ID_Address")->setText(device);
    named<QLabel>("McuVeion")->setText(version);
    named<QLabel>("Label_Device")->setText(name);
    setWindowTitle(m_offline->title("Line Array"));
    m_notice->clear();
    if (m_history)
        m_history->setHome(this, address());
    ShowGroup(m_m.group);
    m_swatch->selectColor = groupColour(m_m.group);
    m_swatch->setSelect(true);
    showLamps(status, signal);
    ClearMeters();
}

void TLine_Array::showLamps(const QColor &status, const QColor &signal)
{
    m_statusLamp->selectColor = status;
    m_statusLamp->setSelect(true);
    m_signalLamp->selectColor = signal;
    m_signalLamp->setSelect(true);
}

void TLine_Array::setReconnect(std::function<void()> reconnect)
{
    m_offline->setReconnect(std::move(reconnect));
}

void TLine_Array::linkDown(bool byOperator)
{
    m_m.setConnected(false);
    // Nothing is known of the cabinet any more: both lamps grey, the meters at their floor,
    // the editor marked offline.
    showLamps(kSilver, kSilver);
    m_meterLiveness->fall();
    m_offline->set(true, byOperator ? OfflineMark::Why::Disconnected : OfflineMark::Why::Lost);
}

// --- refreshes ------------------------------------------------------------------------------

void TLine_Array::UpEQData(int channel, int band)
{
    // Keeps only the band digit of a channel × 10 + band number, the numbering the drawer's
    // handles use; for example, 13 gives band 3. Bands that EqBank rejects are ignored.
    band %= 10;
    if (!EqBank::validBand(channel, band))
        return;
    const EqBand &e = m_m.processors.eq.band(channel, band);
    // The row gets the type as a zero-based list index, because the processor's type is one-based.
    // The gain is shown in dB to one decimal. The Q comes from the hundredths table, so 141
    // hundredths shows as 1.41.
    m_rows[std::size_t(band)]->show({e.type - 1, e.frequency, e.gainIndex, e.qIndex,
        QString::number(eqGainDb(e.gainIndex), 'f', 1) + "dB",
        QString::number(kQHundredths[std::size_t(e.qIndex)] * 0.01, 'f', 2), e.bypass != 0,
        m_m.processors.bypass.eqBypass(channel) != 0});
    // Q grips are shown only for a band that is not bypassed.
    m_drawer->showQGrips(channel * 10 + band, e.qIndex, !e.bypass);
    RedrawCurve(channel, true, 1);
}

// Filter numbers 8 and 9, the crossover handles' numbering after the eight bands, become 0 and 1.
void TLine_Array::RefreshXover(int channel, int filter)
{
    if (filter >= 8)
        filter -= 8;
    const QString n = QString::number(filter + 1);
    const CrossoverFilter &x = m_m.processors.xover.filter(channel, filter);
    // m_refreshing is true only while these controls are being set from the processors.
    m_refreshing = true;
    // Clamped so that an out-of-range type index from a frame still selects a valid list entry.
    named<QComboBox>("ComboBox_XOver" + n)
        ->setCurrentIndex(std::clamp(x.typeIndex, 0, kCrossoverTypeCount - 1));
    named<QSpinBox>("UpDown_XOver" + n)->setValue(x.frequency);
    named<QLineEdit>("Edit_XOver" + n)->setText(QString::number(x.frequency));
    m_refreshing = false;
    RedrawCurve(channel, true, 1);
}

void TLine_Array::RefreshDelay()
{
    const int d = m_m.processors.delay.delay(0);
    m_refreshing = true;
    m_delayUpDown->setValue(d);
    m_refreshing = false;
    // The slider runs opposite to the value: value = kMaxDelaySteps − position, so a thumb nearer
    // the top means more delay. sliderMove inverts it the same way.
    m_delaySlider->SetPos(kMaxDelaySteps - d);
    m_delayText->setText(QString::fromStdString(delayText(d, m_delayUnit->currentIndex())));
}

void TLine_Array::RefreshGain()
{
    const int step = m_m.processors.gain.gain(0);
    // Same inverted mapping as the delay, with kMaxGainStep.
    m_gainSlider->SetPos(kMaxGainStep - step);
    m_refreshing = true;
    m_gainUpDown->setValue(step);
    m_refreshing = false;
    m_gainText->setText(QString::number(double(gainStepDb(step)), 'f', 1) + "dB");
    // Gain shifts the whole curve and every band handle (bandHandleDb adds it), so the curve is
    // redrawn.
    RedrawCurve(0, true, 2);
}

void TLine_Array::RefreshPolarity()
{
    const bool inverted = m_m.processors.invert.polarity(0) != 0;
    m_polarity->setText(inverted ? "invert" : "normal");
    paintFace(m_polarity, inverted ? kRed : kAqua);
}

void TLine_Array::RefreshXoverBypass()
{
    const bool on = m_m.processors.bypass.crossoverBypass(0) != 0;
    paintFace(m_xoverBypass, on ? kRed : kAqua);
    // The crossover controls cannot be used while the crossover is bypassed.
    for (const char *name : {"ComboBox_XOver1", "ComboBox_XOver2", "UpDown_XOver1", "UpDown_XOver2",
             "Edit_XOver1", "Edit_XOver2"})
        named<QWidget>(name)->setEnabled(!on);
    RedrawCurve(0, true, 1);
}

void TLine_Array::RefreshEqBypass()
{
    const bool on = m_m.processors.bypass.eqBypass(0) != 0;
    paintFace(m_allBypass, on ? kRed : kSkyBlue);
    // The type and on/off controls follow only the whole-EQ bypass. The value controls are also
    // disabled for a band that is switched off.
    for (int b = 0; b < 8; ++b) {
        const QString n = QString::number(b + 1);
        const bool bandOff = m_m.processors.eq.band(0, b).bypass != 0;
        for (const char *prefix : {"ComboBox_Type_", "BitBtn_Endbled_"})
            named<QWidget>(prefix + n)->setEnabled(!on);
        for (const char *prefix :
            {"Edit_Q", "UpDown_Q", "Edit_Gain_", "UpDown_Gain_", "Edit_Freq_", "UpDown_Freq_"})
            named<QWidget>(prefix + n)->setEnabled(!on && !bandOff);
    }
    RedrawCurve(0, true, 1);
}

void TLine_Array::RefreshPathMute(int path)
{
    // Only paths 0 and 1 exist; any other index is ignored.
    if (path == 0 || path == 1)
        paintFace(m_pathMute[path], m_m.processors.mute.mute(path) ? kRed : kAqua);
}

void TLine_Array::RefreshDeviceMute()
{
    // cabinetMute holds 1 for sound on. So the face is aqua while the cabinet is audible and red
    // while it is muted. A muted cabinet also disables the gain slider, which ends any gain drag
    // in sliderMove.
    const bool on = m_m.processors.cabinetMute.mute() != 0;
    paintFace(m_mute, on ? kAqua : kRed);
    m_gainSlider->setEnabled(on);
}

void TLine_Array::ShowGroup(int index)
{
    // Keeps the index within the group list's 16 entries.
    m_group->setCurrentIndex(std::clamp(index, 0, 15));
}

void TLine_Array::ClearMeters()
{
    for (CMeter *m : findChildren<CMeter *>())
        m->SetMetetvalue(0);
}

void TLine_Array::RefreshMeter(int path, bool zero)
{
    // With zero set, the meter shows its floor and the limit lamp goes grey, whatever the
    // processors hold.
    const int level = zero ? 0 : m_m.processors.meter.level(path);
    const int limit = zero ? 0 : m_m.processors.meter.limiting(path);
    m_meters[path]->SetMetetvalue(level);
    m_limitLamps[path]->setColor(limit ? kRed : kSilver);
}

void TLine_Array::RefreshAll()
{
    // Refreshes every control of channel 0 from the processors. Each band is recomputed right
    // after its row is shown.
    RefreshXover(0, 1);
    RefreshXover(0, 0);
    RefreshEqBypass();
    for (int b = 0; b < 8; ++b) {
        UpEQData(0, b);
        m_m.processors.eq.recompute(0, b);
    }
    RefreshXoverBypass();
    RefreshGain();
    RefreshDelay();
    RefreshPolarity();
    RefreshPathMute(0);
    RefreshPathMute(1);
    RefreshDeviceMute();
}

// Shows a channel after a Flat. The type lists are also set back to their first entry, and this
// happens outside m_refreshing.
void TLine_Array::showReset(int channel)
{
    RefreshEqBypass();
    for (int b = 0; b < 8; ++b)
        UpEQData(channel, b);
    for (int f = 0; f < 2; ++f)
        RefreshXover(channel, f);
    for (int b = 0; b < 8; ++b)
        named<QComboBox>(QStringLiteral("ComboBox_Type_%1").arg(b + 1))->setCurrentIndex(0);
    RefreshXoverBypass();
}

void TLine_Array::RedrawCurve(int channel, bool handles, int width)
{
    // The measurement strip is redrawn with every curve.
    plot::drawChannel(*m_plot, m_m.processors, channel, handles, width);
    m_measure->redraw();
}

// --- the edit rule and the history ----------------------------------------------------------

int TLine_Array::draggedBlock() const
{
    // Handle numbers are channel × 10 + index: 0 to 7 are EQ bands and 8 and 9 the crossover
    // filters. The key is command × 16 + band or filter, the form blockKey gives a frame, so the
    // rule can match echoes. For example, handle 9 gives CmdCrossover × 16 + 1.
    if (const int n = m_drag->held(); n >= 0)
        return n % 10 < 8 ? CmdEQ * 16 + n % 10 : CmdCrossover * 16 + n % 10 - 8;
    // m_dragSlider is 1 for delay, 2 for gain and 0 for none. Both are single blocks, so the index
    // part is 0.
    if (m_dragSlider)
        return (m_dragSlider == 1 ? CmdDelay : CmdGain) * 16;
    return -1;
}

void TLine_Array::applyEdit(const BlockId &block, const BlockValue &value, Pace pace)
{
    m_path.editShown(block, value, pace);
    // A cabinet mute also becomes the group's mute, so groupUpdated is emitted for that.
    if (block.kind == BlockCabinetMute)
        emit groupUpdated();
}

QByteArray TLine_Array::settings()
{
    // Refreshed first so the bytes match the processors. The history uses them as the before and
    // after of its records.
    m_m.refreshSnapshot();
    return edit::frameBytes(m_m.snapshots.at(m_m.line, m_m.group).bytes());
}

// Settings from the history. For the edited cabinet's address they are taken as a file load is.
// For any other address, that cabinet's snapshot slot is rebuilt through a separate processor set,
// using the line byte, device and group of the address, and the slot is sent as a frame.
void TLine_Array::setSettings(const EditAddress &a, const QByteArray &bytes)
{
    PresetParameter stored;
    stored.assign(ByteView(reinterpret_cast<const Byte *>(bytes.constData()), bytes.size()));
    if (a == address()) {
        takeSettings(stored);
        return;
    }
    ProcessorSet other;
    PresetParameter &slot = m_m.snapshots.at(a.line, a.group);
    slot
        = storedSettingsFrame(stored, other, CabinetAddress::lineByteOf(a.line), a.device, a.group);
    m_m.sendFrame(slot);
}

// --- controls -------------------------------------------------------------------------------

namespace {

// Both helpers address channel 0, the only channel this window edits.
BlockId band(int b)
{
    return {BlockEqBand, 0, b};
}

BlockId filter(int f)
{
    return {BlockCrossover, 0, f};
}

// Any non-zero value becomes 0, and 0 becomes 1.
int toggled(int v)
{
    return v ? 0 : 1;
}

} // namespace

void TLine_Array::bandBypassClicked(int b)
{
    // The field numbers follow the EQ band block: 0 type, 1 frequency, 2 gain index, 3 Q index, 4
    // bypass.
    changeField(band(b), 4, toggled(m_m.processors.eq.band(0, b).bypass), Pace::Now);
}

void TLine_Array::bandTypeChosen(int b, int index)
{
    // The list index is zero-based and the processor's type is one-based, hence the + 1.
    changeField(band(b), 0, index + 1, Pace::Now);
}

void TLine_Array::bandQStep(int b, int qIndex)
{
    changeField(band(b), 3, qIndex, Pace::Now);
}

void TLine_Array::bandGainStep(int b, int gainIndex)
{
    changeField(band(b), 2, gainIndex, Pace::Now);
}

void TLine_Array::bandFrequencyStep(int b, int hz)
{
    // Frequency steps go out at most every 10 ms; the latest one always does.
    changeField(band(b), 1, hz, Pace::Stepped);
}

void TLine_Array::bandGainEntered(int b)
{
    // Typed dB is snapped to the 0.5 dB grid index at or below it by LEQSort. An entry that does
    // not parse sends nothing.
    if (const auto db = typedDecimal(this, m_rows[std::size_t(b)]->gain))
        bandGainStep(b, LEQSort(*db));
}

void TLine_Array::bandQTyped(int b)
{
    QLineEdit *edit = m_rows[std::size_t(b)]->q;
    const QString typed = edit->text().trimmed();
    const int current = m_m.processors.eq.band(0, b).qIndex;
    const auto q = typedDecimal(this, edit);
    // An entry that does not parse is treated like a Q outside the table.
    const auto index = q ? typedQIndex(*q, current) : std::nullopt;
    if (!index) {
        // The stored text is put back first, so edit->text() in the message names the Q that is
        // kept.
        showStoredText(edit);
        m_notice->show(
            QStringLiteral("Q \"%1\" not taken: EQ %2 takes a Q from %3 to %4 and keeps %5.")
                .arg(typed)
                .arg(b + 1)
                .arg(QLatin1String(kLowestQ), QLatin1String(kHighestQ), edit->text()));
        return;
    }
    const int hundredths = kQHundredths[std::size_t(*index)];
    const QString taken = QString::number(hundredths * 0.01, 'f', 2);
    edit->setText(taken); // shown at once, whatever the echo brings
    bandQStep(b, *index);
    // The notice speaks of the nearest Q only if the typed value, rounded to hundredths, differs
    // from the table entry. If the nearest entry is 141 hundredths, typing 1.41 clears the notice,
    // while typing 1.4 (140) shows it.
    if (std::lround(*q * 100.0) == hundredths)
        m_notice->clear(); // taken as typed: an earlier word about a Q is over
    else
        m_notice->show(QStringLiteral("Q %1 is not in the table: EQ %2 takes the nearest, Q %3.")
                           .arg(typed)
                           .arg(b + 1)
                           .arg(taken));
}

QString TLine_Array::notice() const
{
    return m_notice->text();
}

void TLine_Array::bandFrequencyEntered(int b)
{
    if (const auto hz = typedWhole(this, m_rows[std::size_t(b)]->freq))
        bandFrequencyStep(b, *hz);
}

// The before bytes are read before resetChannel changes the model. A single Flat frame, addressed
// by line byte, device and group, then carries the whole reset to the cabinet. The after bytes
// come from the refreshed snapshot, so the history can swap between the two.
void TLine_Array::flatClicked()
{
    if (!confirmFlat())
        return;
    const QByteArray before = settings();
    m_m.resetChannel(0);
    FlatParameter flat;
    flat.setLineAddress(CabinetAddress::lineByteOf(m_m.line));
    flat.setDeviceId(m_m.deviceId);
    flat.setGroup(m_m.group);
    m_m.sendFrame(flat);
    if (m_history)
        m_history->record(new edit::SettingsEdit(*this, address(), "Flat", before, settings()));
}

bool TLine_Array::confirmFlat()
{
    // The button's label says less than it does: the question names everything it resets.
    return platform::askYesNo(this,
        QStringLiteral("Flat resets %1: all 8 EQ bands to 0 dB at their default "
                       "frequencies, types and Q, both crossover filters off at their default "
                       "frequencies, and the EQ and crossover bypasses off. Reset them?")
            .arg(QString::fromStdString(protocol::groupText(m_m.group))),
        "Flat");
}

void TLine_Array::allBypassClicked()
{
    // Each toggle reads the current processor value and sends its opposite.
    change({BlockEqBypass}, {toggled(m_m.processors.bypass.eqBypass(0))}, Pace::Now);
}

void TLine_Array::crossoverTypeChosen(int f, int index)
{
    // The crossover type index is sent as it is, with no offset, unlike the EQ band type.
    changeField(filter(f), 0, index, Pace::Now);
}

void TLine_Array::crossoverFrequencyStep(int f, int hz)
{
    // Crossover frequency steps go out Now, whereas EQ frequency steps are paced as Stepped.
    changeField(filter(f), 1, hz, Pace::Now);
}

void TLine_Array::crossoverFrequencyEntered(int f)
{
    if (const auto hz
        = typedWhole(this, named<QLineEdit>(QStringLiteral("Edit_XOver%1").arg(f + 1))))
        crossoverFrequencyStep(f, *hz);
}

void TLine_Array::crossoverBypassClicked()
{
    change({BlockCrossoverBypass}, {toggled(m_m.processors.bypass.crossoverBypass(0))}, Pace::Now);
}

void TLine_Array::gainStep(int step)
{
    change({BlockGain}, {step}, Pace::Now);
}

void TLine_Array::delayStep(int steps)
{
    change({BlockDelay}, {steps}, Pace::Now);
}

void TLine_Array::polarityClicked()
{
    change({BlockPolarity}, {toggled(m_m.processors.invert.polarity(0))}, Pace::Now);
}

void TLine_Array::cabinetMuteClicked()
{
    change({BlockCabinetMute}, {toggled(m_m.processors.cabinetMute.mute())}, Pace::Now);
}

void TLine_Array::pathMuteClicked(int path)
{
    change({BlockPathMute, 0, path}, {toggled(m_m.processors.mute.mute(path))}, Pace::Now);
}

// When chooseGroup accepts the group, the history gets a group barrier, the swatch takes the
// group's colour and, online, the new address is announced. groupUpdated and the meter clear
// happen even when the choice is refused.
void TLine_Array::groupChosen(int g)
{
    if (m_m.chooseGroup(g)) {
        if (m_history)
            m_history->barrier(edit::kGroupBarrier);
        m_swatch->selectColor = groupColour(g);
        m_swatch->setSelect(true);
        if (m_m.connected())
            emit addressChanged(m_m.line, m_m.deviceId, g);
    }
    emit groupUpdated();
    ClearMeters();
}

// Changing the unit only reformats the delay text; nothing is sent.
void TLine_Array::delayUnitChosen(int)
{
    RefreshDelay();
}

// --- sliders --------------------------------------------------------------------------------

void TLine_Array::sliderPress(int tag, int y)
{
    delay_button *s = tag == 1 ? m_delaySlider : m_gainSlider;
    const QRect thumb = s->thumbRect();
    if (!s->isEnabled() || y <= thumb.top() || y >= thumb.bottom() + 1)
        return;
    m_grabOffset = int(y - s->Position() * s->Ratio());
    m_dragSlider = tag;
}

void TLine_Array::sliderMove(int tag, int y)
{
    if (m_dragSlider != tag)
        return;
    delay_button *s = tag == 1 ? m_delaySlider : m_gainSlider;
    if (!s->isEnabled()) {
        m_dragSlider = 0; // disabled under the pointer (the cabinet was muted): the drag ends
        return;
    }
    // For example, with Ratio 2 and grab offset 5, y = 45 gives position 20, which means a value
    // of kMaxGainStep − 20 for gain.
    const int position = int((y - m_grabOffset) / s->Ratio());
    const BlockId block {tag == 1 ? BlockDelay : BlockGain};
    const int value = (tag == 1 ? kMaxDelaySteps : kMaxGainStep) - position;
    // A move that lands on the stored value sends nothing, so the frames only change with the
    // value.
    if (value == readBlock(m_m.processors, block)[0])
        return;
    change(block, {value}, Pace::Dragged);
}

void TLine_Array::sliderRelease()
{
    m_dragSlider = 0;
}

// --- dragging on the curve ------------------------------------------------------------------

void TLine_Array::plotMove(QPoint at)
{
    const int c = 0;
    EQProcessor &eq = m_m.processors.eq;
    if (m_drag->held() < 0) {
        for (int b = 0; b < 8; ++b) {
            const EqBand &e = eq.band(c, b);
            if (e.bypass)
                continue;
            m_gripHover = false;
            m_plot->setCursor(Qt::ArrowCursor);
            const QPoint centre = m_drawer->handleCentre(c * 10 + b);
            if (HandleDrag::hits(at, centre)) {
                m_drawer->showQGrips(c * 10 + b, e.qIndex, true);
                RedrawCurve(c, true, 2);
                m_plot->setCursor(Qt::PointingHandCursor);
                m_hovered = b;
                return;
            }
            // The grips sit 15 + Q index pixels either side of the handle centre, so Q index 10
            // puts them 25 pixels out.
            const QPoint gap(15 + e.qIndex, 0);
            if (b == m_hovered
                && (HandleDrag::hits(at, centre - gap) || HandleDrag::hits(at, centre + gap))) {
                m_gripHover = true;
                m_plot->setCursor(Qt::SizeAllCursor);
                return;
            }
        }
        return;
    }
    // A whole-EQ bypass stops every curve drag, crossover handles included.
    if (m_m.processors.bypass.eqBypass(c))
        return;
    const int n = m_drag->held();
    if (n % 10 >= 8) {
        const int f = n % 10 - 8;
        // Only a filter whose type index is not 0 moves, and none moves while the crossover is
        // bypassed.
        if (m_m.processors.xover.filter(c, f).typeIndex == 0
            || m_m.processors.bypass.crossoverBypass(c))
            return;
        changeField(filter(f), 1,
            m_drag->frequency(at, m_m.processors.xover.filter(c, f).frequency), Pace::Dragged);
    } else {
        const int b = n % 10;
        const EqBand &e = eq.band(c, b);
        if (e.bypass)
            return;
        BlockValue v = readBlock(m_m.processors, band(b));
        // A grip drag changes only the Q index, measured from the reference set at the press. Say
        // the Q index is 10 and the press is at point 100. The left grip's reference is then 110,
        // and a pointer at 95 gives 15. The right grip's reference is 90, and a pointer at 105
        // gives 15.
        if (m_leftGrip || m_rightGrip) {
            // m_gripHover is updated only while nothing is held, so this still holds the hover
            // state from before the press.
            if (!m_gripHover)
                return;
            const double point = m_drawer->pointPosition(at.x());
            v[3] = int(m_leftGrip ? m_reference - point : point - m_reference);
        } else {
            v[1] = m_drag->frequency(at, e.frequency);
            // The output gain is passed because a handle sits at output gain plus band gain. The
            // result is turned into an index as dB × 2 + 24, so +3 dB gives 30.
            v[2] = m_drag->level(at, m_m.gainDb(), 12) * 2 + 24;
        }
        change(band(b), v, Pace::Dragged);
    }
}

// The first band's handle wins over the grips of the hovered band. Otherwise a grip is tried, and
// failing that m_drag->take picks a handle, skipping bypassed bands. On the first handle the ||
// stops takeGrip from being called, so no grip flag is set.
void TLine_Array::plotPress(QPoint at)
{
    if (m_drag->held() >= 0)
        return;
    const int c = 0;
    m_plot->setCursor(Qt::ArrowCursor);
    m_leftGrip = m_rightGrip = false;
    const auto bypassed = [&](int band) { return m_m.processors.eq.band(c, band).bypass; };
    // The first handle, then the Q grips of the band hovered last, then the other handles.
    const bool onFirst = HandleDrag::hits(at, m_drawer->handleCentre(c * 10)) && !bypassed(0);
    if ((onFirst || !takeGrip(at)) && m_drag->take(at, c, bypassed) >= 0)
        m_plot->setCursor(Qt::PointingHandCursor);
}

// Holds the band as channel × 10 + band, so plotMove treats the drag as an EQ band edit. The grip
// flags tell it to change the Q only.
bool TLine_Array::takeGrip(QPoint at)
{
    if (m_hovered < 0)
        return false;
    const int c = 0;
    const EqBand &e = m_m.processors.eq.band(c, m_hovered);
    const QPoint centre = m_drawer->handleCentre(c * 10 + m_hovered);
    const QPoint gap(15 + e.qIndex, 0);
    const double point = m_drawer->pointPosition(at.x());
    if (HandleDrag::hits(at, centre - gap)) {
        m_reference = e.qIndex + point;
        m_leftGrip = true;
        m_plot->setCursor(Qt::PointingHandCursor);
    } else if (HandleDrag::hits(at, centre + gap)) {
        m_reference = point - e.qIndex;
        m_rightGrip = true;
    } else {
        return false;
    }
    m_drag->hold(c * 10 + m_hovered);
    return true;
}

void TLine_Array::plotRelease()
{
    m_drag->release();
}

// --- replies --------------------------------------------------------------------------------

void TLine_Array::showChange(const EditorChange &change)
{
    if (change.awaitingEcho) {
        // The curve follows an edit at once; its controls wait for the cabinet's echo.
        if (change.command == CmdEQ || change.command == CmdCrossover)
            RedrawCurve(0, true, 1);
        return;
    }
    switch (change.command) {
    case CmdGain:
        RefreshGain();
        return;
    case CmdDelay:
        RefreshDelay();
        return;
    case CmdEQ:
        UpEQData(0, change.index);
        return;
    case CmdCrossover:
        RefreshXover(0, change.index);
        return;
    case CmdInvert:
        RefreshPolarity();
        return;
    case CmdFlat:
        showReset(0);
        return;
    case CmdCrossoverBypass:
        RefreshXoverBypass();
        return;
    case CmdEQBypass:
        RefreshEqBypass();
        return;
    case CmdPathMute:
        RefreshPathMute(change.index);
        return;
    // A recall reply reports both path mutes, refreshes every control and clears the meters until
    // new meter frames arrive.
    case CmdRecall: {
        const ProcessorSet &p = m_m.processors;
        emit pathMutesRecalled(p.mute.mute(0), p.mute.mute(1));
        RefreshAll();
        ClearMeters();
        return;
    }
    case CmdMeter:
        // The liveness watcher hears of each meter frame before both meters and lamps are updated.
        m_meterLiveness->heard();
        RefreshMeter(0, false);
        RefreshMeter(1, false);
        return;
    case CmdCabinetMute:
        RefreshDeviceMute();
        return;
    case CmdGroup:
        ShowGroup(change.index);
        return;
    case EditorChange::kAllSettings:
        RefreshAll();
        return;
    default:
        return;
    }
}

// --- files ----------------------------------------------------------------------------------

namespace {

// The words runSave and runLoad use for this file kind, together with the user file kind and
// extension.
const FileWords kSettingsFiles {
    "settings file", "File err!   NO LineArray File..", kUserFileKind, kUserFileExtension};

} // namespace

bool TLine_Array::saveFile(const QString &name)
{
    // fileDoneHere adds the cabinet's line and device to the result message it emits.
    return runSave(
        this, name, kSettingsFiles, [&](QString *why) { return m_m.saveFile(name, why); },
        fileDoneHere());
}

bool TLine_Array::loadFile(const QString &name)
{
    PresetParameter loaded;
    // The model reads the file, accepting an unsealed one when runLoad asks it to. After a
    // successful read, the settings are taken and the history records the before and after
    // settings under the file's name.
    return runLoad<EditorModel::LoadResult>(
        this, name, kSettingsFiles,
        [&](bool unsealed) { return m_m.readFile(name, unsealed, loaded); },
        [&] {
            const QByteArray before = settings();
            takeSettings(loaded);
            if (m_history)
                m_history->record(new edit::SettingsEdit(
                    *this, address(), "LOAD " + QFileInfo(name).fileName(), before, settings()));
        },
        fileDoneHere());
}

FileDone TLine_Array::fileDoneHere()
{
    return [this](const QString &words, bool failed) {
        emit fileDone(words, failed, m_m.line, m_m.deviceId);
    };
}

void TLine_Array::takeSettings(const PresetParameter &stored)
{
    // The panel hears the loaded path mutes and group, since it keeps its own view of them.
    m_m.takeSettings(stored);
    emit pathMutesLoaded(m_m.processors.mute.mute(0), m_m.processors.mute.mute(1), m_m.group);
    emit groupUpdated();
}

// --- showing and closing --------------------------------------------------------------------

void TLine_Array::placeScaleLabels()
{
    // Each frequency label sits under its place on the plot's axis.
    const int left = m_plot->x() - m_scale->x() + m_plot->plotPage().left();
    for (QLabel *l : m_scale->findChildren<QLabel *>()) {
        l->adjustSize();
        // Each label's "hz" property gives its frequency, which becomes a plot point and then a
        // screen x, and the label is centred on that x.
        const int x = left + m_plot->ScreenX(Drawer::pointOf(l->property("hz").toInt()));
        l->move(x - l->width() / 2, 0);
    }
}

void TLine_Array::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    placeScaleLabels();
}

void TLine_Array::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    placeScaleLabels();
    ClearMeters();
    // Online, a status poll goes out as soon as the window opens.
    if (m_m.connected())
        m_m.SendPoll();
    named<QWidget>("GroupBox2")->show();
}

void TLine_Array::reject()
{
    // Escape, the close button and close() all end here: the same close handling for each.
    if (isVisible()) {
        m_drag->release();
        m_dragSlider = 0;
        emit closed();
        m_path.closeSession();
        if (m_history)
            m_history->setHome(nullptr);
    }
    QDialog::reject();
}

bool TLine_Array::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        // The wheel never changes a closed drop-down list or an up-down; it goes on to what
        // lies under them, so a scroll box there scrolls. An open list is a window of its own
        // and scrolls as usual.
        for (QObject *o = watched; o; o = o->parent()) {
            // The walk stops at the first window, so an open list, which is a window of its own,
            // is never treated as a closed one.
            if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
                break;
            if (qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o)) {
                e->ignore();
                return true;
            }
        }
        return false;
    }
    // Drop-down lists are chosen and up-downs stepped with the mouse only; the up-downs'
    // digits are hidden, so typing into them would change values unseen. (The measurement
    // strip's decimal boxes show their digits and take typing.) Escape goes on to the window,
    // which closes as by its close button.
    const bool upDown
        = qobject_cast<QSpinBox *>(watched) || qobject_cast<QSpinBox *>(watched->parent());
    if ((qobject_cast<QComboBox *>(watched) || upDown)
        && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        return static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape;
    if (watched == m_delaySlider || watched == m_gainSlider) {
        if (!static_cast<QWidget *>(watched)->isEnabled())
            return dynamic_cast<QMouseEvent *>(e)
                != nullptr; // a disabled slider takes no press and no drag
        // Tag 1 is the delay slider and 2 the gain slider, the same values that m_dragSlider
        // holds.
        const int tag = watched == m_delaySlider ? 1 : 2;
        return routeDrag(
            e, [this, tag](QPoint at) { sliderPress(tag, at.y()); },
            [this, tag](QPoint at) { sliderMove(tag, at.y()); }, [this] { sliderRelease(); });
    }
    return false;
}
