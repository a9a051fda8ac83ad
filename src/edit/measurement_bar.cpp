/*
 * Builds the measurement strip in one grid and keeps three things in step: the MeasurementOverlay
 * model, the list with its controls, and the traces on the TFFTDraw plot. Edits to a control
 * change the overlay and then call `redraw` or `listChanged`. `listChanged` rebuilds the legend,
 * sets the controls again through `choose`, and redraws. While `choose` sets controls from the
 * model, `m_showing` keeps their handlers from writing back. File buttons pass a chosen path to
 * `open`, `importEq`, `exportEq` or `exportResponse`, which read or write through `readText` and
 * `writeText` and report any failure in a message.
 */
#include "measurement_bar.h"

#include "controls/fft_draw.h"
#include "platform/platform.h"
#include "tuning/text_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>

using edit::Series;

namespace {

// Plot keys of the overlay, above the channel curves: the target, then a measurement and its
// sum per item.
constexpr int kTargetKey = 60;
// Thinner than the channel's curve, thick enough to follow on a busy plot.
constexpr int kPenWidth = 2;
// Each measurement takes two keys, one for its trace and one for its sum with the curve. Index 0
// gets 61 and 62, and index 7 gets 75 and 76.
int traceKey(int index)
{
    return kTargetKey + 1 + 2 * index;
}

QColor colour(std::uint32_t rgb)
{
    return QColor::fromRgb(QRgb(rgb));
}

// An empty series removes the key's plot instead of drawing nothing, so a target set to none or an
// empty sum leaves no old curve behind.
void draw(TFFTDraw *plot, const Series &s, int key, QColor c)
{
    if (s.x.empty())
        plot->RemovePlot(key);
    else
        plot->FFTDraw(kPenWidth, s.x.data(), s.y.data(), int(s.x.size()), key, c, 0);
}

QDoubleSpinBox *spin(
    QWidget *parent, const char *name, double min, double max, double step, const QString &suffix)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setDecimals(1);
    s->setSuffix(suffix);
    // Without keyboard tracking, valueChanged fires when typing ends rather than for each digit,
    // so the plot is not redrawn on every keystroke.
    s->setKeyboardTracking(false);
    return s;
}

} // namespace

MeasurementBar::MeasurementBar(
    QWidget *parent, TFFTDraw *plot, std::function<dsp::Curve()> curve, EqAccess eq, Rows rows)
    : QWidget(parent)
    , m_plot(plot)
    , m_curve(std::move(curve))
    , m_eq(std::move(eq))
{
    setObjectName("grpMeasurement");
    auto *grid = new QGridLayout(this);
    // No frame or title: the strip takes as little height from the plot as it can.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const QString responses = QStringLiteral("Responses (*.txt *.frd *.csv);;All files (*)");
    const QString filters = QStringLiteral("Filter settings (*.txt);;All files (*)");
    QPushButton *openButton = fileButton("btnMeasurementOpen", QStringLiteral("Measurement..."),
        false, responses, [this](const QString &f) { open(f); });
    m_list = new QComboBox(this);
    m_list->setObjectName("cbbMeasurement");
    m_list->setMinimumContentsLength(14);
    m_shown = new QCheckBox(QStringLiteral("Show"), this);
    m_shown->setObjectName("chkMeasurementShown");
    m_offset = spin(this, "spnMeasurementOffset", -150, 150, 0.5, QStringLiteral(" dB"));
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setObjectName("btnMeasurementRemove");
    m_targetKind = new QComboBox(this);
    m_targetKind->setObjectName("cbbTarget");
    m_targetKind->addItems({"No target", "Flat target", "Tilted target"});
    m_level = spin(this, "spnTargetLevel", -30, 30, 0.5, QStringLiteral(" dB"));
    m_tilt = spin(this, "spnTargetTilt", -3, 3, 0.1, QStringLiteral(" dB/oct"));
    m_legend = new QLabel(this);
    m_legend->setObjectName("lblMeasurementLegend");
    m_legend->setTextFormat(Qt::RichText);
    QWidget *const files[] = {
        fileButton("btnImportEq", QStringLiteral("Import EQ..."), false, filters,
            [this](const QString &f) { importEq(f); }),
        fileButton("btnExportEq", QStringLiteral("Export EQ..."), true, filters,
            [this](const QString &f) { exportEq(f); }),
        fileButton("btnExportResponse", QStringLiteral("Export curve..."), true,
            QStringLiteral("Responses (*.txt);;All files (*)"),
            [this](const QString &f) { exportResponse(f); }),
    };
    // Row 0 holds the eight main controls in columns 0 to 7.
    int column = 0;
    for (QWidget *w : std::initializer_list<QWidget *> {
             openButton, m_list, m_shown, m_offset, m_remove, m_targetKind, m_level, m_tilt})
        grid->addWidget(w, 0, column++);
    // With two rows, the legend spans columns 0 to 4 of row 1. The file buttons take columns 5 to
    // 7 beneath the target controls, and column 8 stretches.
    if (rows == Rows::Two) {
        // The legend under the first controls, the file buttons under the target's.
        grid->addWidget(m_legend, 1, 0, 1, 5);
        column = 5;
    }
    for (QWidget *w : files)
        grid->addWidget(w, rows == Rows::Two ? 1 : 0, column++);
    // With one row, the file buttons follow in columns 8 to 10 and the legend goes in column 11,
    // which stretches.
    if (rows == Rows::One)
        grid->addWidget(m_legend, 0, column); // takes what the row leaves
    grid->setColumnStretch(column, 1);

    connect(m_list, &QComboBox::currentIndexChanged, this, &MeasurementBar::choose);
    // The m_showing check stops choose's setChecked from writing back to the model. A negative
    // index means the list is empty.
    connect(m_shown, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing || m_list->currentIndex() < 0)
            return;
        m_overlay.items()[std::size_t(m_list->currentIndex())].visible = on;
        listChanged();
    });
    connect(m_offset, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (m_showing || m_list->currentIndex() < 0)
            return;
        m_overlay.items()[std::size_t(m_list->currentIndex())].offsetDb = v;
        redraw();
    });
    // The model entry is removed first, while currentIndex still names it. listChanged then
    // refreshes the controls for whichever row is current afterwards.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_overlay.remove(m_list->currentIndex());
        m_list->removeItem(m_list->currentIndex());
        listChanged();
    });
    connect(m_targetKind, &QComboBox::currentIndexChanged, this, [this](int kind) {
        // The row index is cast straight to Target::Kind, so the three rows must stay in the
        // enum's order.
        m_overlay.target.kind = edit::Target::Kind(kind);
        m_level->setEnabled(kind != edit::Target::None);
        m_tilt->setEnabled(kind == edit::Target::Tilt);
        redraw();
    });
    connect(m_level, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_overlay.target.levelDb = v;
        redraw();
    });
    connect(m_tilt, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_overlay.target.tiltDbPerOctave = v;
        redraw();
    });
    // The target combo's first row was set before this handler was connected, so the handler never
    // ran for it. These two lines match what it would set for no target.
    m_level->setEnabled(false);
    m_tilt->setEnabled(false);
    // With the list still empty, this disables the measurement controls.
    choose(-1);
}

QPushButton *MeasurementBar::fileButton(const char *name, const QString &text, bool save,
    const QString &filter, std::function<void(const QString &)> act)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, text, save, filter, act] {
        // The caption is the button text without its dots: "Import EQ..." gives "Import EQ".
        const QString caption = QString(text).remove(QStringLiteral("..."));
        const QString f = save
            ? QFileDialog::getSaveFileName(window(), caption, platform::documentsFolder(), filter)
            : QFileDialog::getOpenFileName(window(), caption, platform::documentsFolder(), filter);
        // An empty name means the dialog was cancelled, and nothing happens.
        if (!f.isEmpty())
            act(f);
    });
    return b;
}

std::optional<QString> MeasurementBar::readText(const QString &file, std::string &text)
{
    // readTextFile returns a reason only on failure. encodeName hands it the path in the local
    // file system's encoding.
    if (const auto why = tuning::readTextFile(QFile::encodeName(file).toStdString(), text))
        return QString::fromStdString(*why);
    return std::nullopt;
}

std::optional<QString> MeasurementBar::writeText(const QString &file, const std::string &text)
{
    QSaveFile f(file);
    // A short write or a failed commit leaves any existing file as it was, because QSaveFile
    // replaces the file only on commit.
    if (!f.open(QIODevice::WriteOnly)
        || f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        return f.errorString();
    return std::nullopt;
}

namespace {

std::string joined(const std::vector<std::string> &notes)
{
    // The notes a, b, c become "a; b; c". No notes give an empty text, and so an empty tool tip.
    std::string text;
    for (const std::string &n : notes)
        text += (text.empty() ? "" : "; ") + n;
    return text;
}

QString problemText(const QString &file, const tuning::FileProblem &problem)
{
    return QStringLiteral("%1, line %2: %3")
        .arg(file)
        .arg(problem.line)
        .arg(QString::fromStdString(problem.reason));
}

} // namespace

bool MeasurementBar::open(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    // The limit is checked before the file is read, so a full list refuses at once.
    if (int(m_overlay.items().size()) >= kMaxMeasurements) {
        platform::showMessageWithDetail(this, QStringLiteral("Measurement not opened"),
            QStringLiteral("%1: %2 measurements are shown already; remove one first.")
                .arg(name)
                .arg(kMaxMeasurements));
        return false;
    }
    std::string text;
    if (const auto why = readText(file, text)) {
        platform::showMessageWithDetail(
            this, QStringLiteral("Measurement not opened"), file + QStringLiteral(": ") + *why);
        return false;
    }
    tuning::Response response;
    if (const auto problem = tuning::readResponse(text, response)) {
        platform::showMessageWithDetail(
            this, QStringLiteral("Measurement not opened"), problemText(file, *problem));
        return false;
    }
    // What the reader passed over or sorted, on the measurement's entry in the list.
    const QString notes = QString::fromStdString(joined(response.notes));
    // add returns the new item's index. It equals the combo's new row because both lists grow at
    // the end together.
    const int index = m_overlay.add(name.toStdString(), std::move(response));
    m_list->addItem(name);
    m_list->setItemData(index, notes, Qt::ToolTipRole);
    // listChanged calls choose for the new row itself, so the controls show it whether or not the
    // signal fired.
    m_list->setCurrentIndex(index);
    listChanged();
    return true;
}

void MeasurementBar::showPredictedSeats(const std::vector<tuning::Response> &seats)
{
    // The choice is kept by name, because setPredictedSeats removes and re-adds predictions, which
    // moves indices.
    const QString chosen = m_list->currentText();
    m_overlay.setPredictedSeats(seats, kMaxMeasurements);
    // Signals stay blocked through the rebuild and the reselection, so choose runs only once, from
    // listChanged, on the full list.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const edit::Measurement &m : m_overlay.items()) {
        m_list->addItem(QString::fromStdString(m.name));
        m_list->setItemData(
            m_list->count() - 1, QString::fromStdString(joined(m.data.notes)), Qt::ToolTipRole);
    }
    // findText gives -1 when the chosen name is gone, and max turns that into the first row.
    m_list->setCurrentIndex(std::max(0, m_list->findText(chosen)));
    listChanged();
}

bool MeasurementBar::importEq(const QString &file)
{
    const QString refused = QStringLiteral("EQ not imported");
    std::string text;
    if (const auto why = readText(file, text)) {
        platform::showMessageWithDetail(this, refused, file + QStringLiteral(": ") + *why);
        return false;
    }
    tuning::FilterText filters;
    if (const auto problem = tuning::readFilterText(text, filters)) {
        platform::showMessageWithDetail(this, refused, problemText(file, *problem));
        return false;
    }
    // The plan holds the new bands and lines describing what will be set and what cannot be
    // mapped. The question below lists those lines before anything changes.
    const tuning::EqImportPlan plan = tuning::planEqImport(filters, m_eq.bands(), m_eq.scale);
    QStringList detail {QStringLiteral("Will be set:")};
    for (const std::string &line : plan.sets)
        detail << QString::fromStdString(line);
    detail << QString() << QStringLiteral("Cannot be mapped:");
    for (const std::string &line : plan.unmappable)
        detail << QString::fromStdString(line);
    // When nothing is unmappable, the second heading is followed by "nothing" rather than standing
    // empty.
    if (plan.unmappable.empty())
        detail << QStringLiteral("nothing");
    const QString name = QFileInfo(file).fileName();
    if (!platform::askOkCancelWithDetail(this,
            QStringLiteral("Import the EQ of %1 into %2?").arg(name, m_eq.place()),
            detail.join('\n')))
        return false;
    m_eq.set(plan.bands, QStringLiteral("Import EQ ") + name);
    return true;
}

bool MeasurementBar::exportEq(const QString &file)
{
    const std::string text
        = tuning::exportEq(m_eq.bands(), m_eq.scale, "Colonnade EQ, " + m_eq.place().toStdString());
    if (const auto why = writeText(file, text)) {
        platform::showMessageWithDetail(
            this, QStringLiteral("EQ not exported"), file + QStringLiteral(": ") + *why);
        return false;
    }
    return true;
}

bool MeasurementBar::exportResponse(const QString &file)
{
    // The curve holds one level per grid point, as sum reads it with curve[p]. So point s pairs
    // gridFrequency(s) with curve[s].
    const dsp::Curve curve = m_curve();
    std::vector<double> hz;
    for (std::size_t s = 0; s < dsp::kGridPoints; ++s)
        hz.push_back(dsp::gridFrequency(s));
    const std::string text = tuning::writeResponse(hz, {curve.begin(), curve.end()},
        "Colonnade computed response, " + m_eq.place().toStdString());
    if (const auto why = writeText(file, text)) {
        platform::showMessageWithDetail(
            this, QStringLiteral("Curve not exported"), file + QStringLiteral(": ") + *why);
        return false;
    }
    return true;
}

void MeasurementBar::choose(int index)
{
    // An index of -1 (an empty list), or one past the overlay's items, disables the controls and
    // leaves their values as they were.
    const bool any = index >= 0 && index < int(m_overlay.items().size());
    // This is set before the values change, so the toggled and valueChanged handlers ignore them.
    m_showing = true;
    m_shown->setEnabled(any);
    m_offset->setEnabled(any);
    m_remove->setEnabled(any);
    if (any) {
        const edit::Measurement &m = m_overlay.items()[std::size_t(index)];
        m_shown->setChecked(m.visible);
        m_offset->setValue(m.offsetDb);
    }
    m_showing = false;
}

void MeasurementBar::listChanged()
{
    QStringList names;
    for (const edit::Measurement &m : m_overlay.items()) {
        // Hidden measurements are left out of the legend here and out of the plot in redraw.
        if (!m.visible)
            continue;
        const auto swatch = [](std::uint32_t rgb, const QString &text) {
            return QStringLiteral("<span style=\"color:%1\">&#9632; %2</span>")
                .arg(colour(rgb).name(), text.toHtmlEscaped());
        };
        const QString name = QString::fromStdString(m.name);
        // A prediction has one swatch. A measurement has two: its own colour, and the lighter sum
        // colour labelled " + EQ".
        names << (edit::MeasurementOverlay::isPredicted(m.name)
                ? swatch(m.rgb, name)
                : swatch(m.rgb, name) + QStringLiteral(" ")
                    + swatch(edit::MeasurementOverlay::sumColour(m.rgb), name + " + EQ"));
    }
    m_legend->setText(names.join(QStringLiteral("&nbsp;&nbsp;")));
    // choose runs here so that every change to the list refreshes the controls.
    choose(m_list->currentIndex());
    redraw();
}

void MeasurementBar::redraw()
{
    const double xMin = m_plot->XMin(), xMax = m_plot->XMax();
    // This is kept at one or more, so a plot not yet laid out still gets a trace.
    const int columns = std::max(1, m_plot->GetPlotWidth());
    const dsp::Curve curve = m_curve();
    // Every slot up to the maximum is visited, so the keys of removed or hidden items are cleared.
    for (int i = 0; i < kMaxMeasurements; ++i) {
        const bool shown
            = i < int(m_overlay.items().size()) && m_overlay.items()[std::size_t(i)].visible;
        if (!shown) {
            m_plot->RemovePlot(traceKey(i));
            m_plot->RemovePlot(traceKey(i) + 1);
            continue;
        }
        edit::Measurement &m = m_overlay.items()[std::size_t(i)];
        // reducedTrace caches its series on the measurement, so a redraw with the same range,
        // width and offset does no new reduction.
        draw(m_plot, edit::MeasurementOverlay::reducedTrace(m, xMin, xMax, columns), traceKey(i),
            colour(m.rgb));
        // A prediction holds the cabinet's processing already: it has no sum with the curve.
        if (edit::MeasurementOverlay::isPredicted(m.name))
            m_plot->RemovePlot(traceKey(i) + 1);
        else
            draw(m_plot, edit::MeasurementOverlay::sum(m, curve), traceKey(i) + 1,
                colour(edit::MeasurementOverlay::sumColour(m.rgb)));
    }
    draw(m_plot, m_overlay.targetLine(xMin, xMax), kTargetKey, QColor(Qt::white));
}
