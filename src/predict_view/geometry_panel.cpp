/*
 * A Qt side panel that edits a prediction geometry: the air, the one line rig and the one cabinet
 * kind picked in its combos, and the audience polyline. It works on a private copy, m_geometry.
 * setGeometry loads that copy, and the show* methods push its values into the widgets with
 * m_showing set, so their change signals are ignored. A user edit reaches edited(), which reads
 * every widget back through takeEdits and emits geometryEdited with the whole geometry. The
 * audience buttons, Add kind and the CSV import change the copy directly and emit the same signal.
 * setCentreNames and setModels refill their combos only when the names differ.
 */
#include "geometry_panel.h"

#include "predict/prediction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// 16 << 20 bytes is 16 MiB, the limit named in the import's error text.
constexpr qint64 kMaxCsvBytes = 16 << 20;
const char *const kElementTexts[] = {"Point source", "Line piston", "Measured (CSV)"};

} // namespace

GeometryPanel::GeometryPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("GeometryPanel");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto *air = new QGroupBox("Air", this);
    auto *airForm = new QFormLayout(air);
    m_temperature = spin("spn_Temperature", -20, 50, 0.5, 1, " °C");
    m_humidity = spin("spn_Humidity", 0, 100, 5, 0, " %");
    m_pressure = spin("spn_Pressure", 50, 120, 0.1, 1, " kPa");
    airForm->addRow("Temperature", m_temperature);
    airForm->addRow("Humidity", m_humidity);
    airForm->addRow("Pressure", m_pressure);
    column->addWidget(air);

    auto *lines = new QGroupBox("Line", this);
    auto *lineForm = new QFormLayout(lines);
    m_line = new QComboBox(lines);
    m_line->setObjectName("cbb_GeometryLine");
    m_included = new QCheckBox("In the plane", lines);
    m_included->setObjectName("chk_LineIncluded");
    m_x = spin("spn_LineX", -100, 100, 0.5, 2, " m");
    m_height = spin("spn_TopHeight", 0, 50, 0.1, 2, " m");
    m_angle = spin("spn_TopAngle", -90, 90, 0.5, 1, "°");
    // The line picker and its "In the plane" checkbox share one row.
    lineForm->addRow(m_line, m_included);
    lineForm->addRow("Position", m_x);
    lineForm->addRow("Top edge height", m_height);
    lineForm->addRow("Top angle (down)", m_angle);
    auto *splays = new QGridLayout;
    // The splay boxes are laid out two per grid row: boxes 0 and 1 fill row 0, box 2 starts row 1.
    for (std::size_t i = 0; i < m_splays.size(); ++i) {
        m_splays[i] = spin(
            QStringLiteral("spn_Splay%1").arg(i + 1).toLatin1().constData(), -20, 20, 0.5, 1, "°");
        m_splays[i]->setToolTip(
            QStringLiteral("Splay between cabinet %1 and %2 from the top").arg(i + 1).arg(i + 2));
        splays->addWidget(m_splays[i], int(i) / 2, int(i) % 2);
    }
    lineForm->addRow("Splays", splays);
    column->addWidget(lines);

    auto *kinds = new QGroupBox("Cabinet kind", this);
    auto *kindForm = new QFormLayout(kinds);
    m_kind = new QComboBox(kinds);
    m_kind->setObjectName("cbb_Kind");
    m_kindHeight = spin("spn_KindHeight", 0.05, 3, 0.01, 3, " m");
    m_kindDepth = spin("spn_KindDepth", 0.05, 3, 0.01, 3, " m");
    m_element = new QComboBox(kinds);
    m_element->setObjectName("cbb_Element");
    for (const char *t : kElementTexts)
        m_element->addItem(t);
    m_measured = new QLabel(kinds);
    m_measured->setObjectName("lbl_Measured");
    m_measured->setWordWrap(true);
    auto *import = new QPushButton("Import CSV...", kinds);
    import->setObjectName("btn_ImportDirectivity");
    kindForm->addRow("Model", m_kind);
    kindForm->addRow("Height", m_kindHeight);
    kindForm->addRow("Depth", m_kindDepth);
    kindForm->addRow("Element", m_element);
    kindForm->addRow(import, m_measured);
    m_newKind = new QComboBox(kinds);
    m_newKind->setObjectName("cbb_NewKind");
    // Typed text is not added to the list, and it is capped at the model length that addKind also
    // enforces.
    m_newKind->setEditable(true);
    m_newKind->setInsertPolicy(QComboBox::NoInsert);
    m_newKind->lineEdit()->setMaxLength(predict::kMaxModelChars);
    auto *addKindButton = new QPushButton("Add kind", kinds);
    addKindButton->setObjectName("btn_AddKind");
    auto *newKindRow = new QHBoxLayout;
    newKindRow->addWidget(m_newKind, 1);
    newKindRow->addWidget(addKindButton);
    kindForm->addRow("New kind", newKindRow);
    m_kindNote = new QLabel(kinds);
    m_kindNote->setObjectName("lbl_KindNote");
    m_kindNote->setWordWrap(true);
    kindForm->addRow(m_kindNote);
    column->addWidget(kinds);

    auto *audience = new QGroupBox("Audience (ear height)", this);
    auto *audienceColumn = new QVBoxLayout(audience);
    m_audience = new QTableWidget(0, 2, audience);
    m_audience->setObjectName("tbl_Audience");
    m_audience->setHorizontalHeaderLabels({"x (m)", "z (m)"});
    m_audience->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_audience->verticalHeader()->setDefaultSectionSize(22);
    m_audience->setMinimumHeight(120);
    auto *rows = new QHBoxLayout;
    auto *add = new QPushButton("Add point", audience);
    add->setObjectName("btn_AddAudiencePoint");
    auto *remove = new QPushButton("Remove last", audience);
    remove->setObjectName("btn_RemoveAudiencePoint");
    rows->addWidget(add);
    rows->addWidget(remove);
    audienceColumn->addWidget(m_audience);
    audienceColumn->addLayout(rows);
    column->addWidget(audience);
    column->addStretch(1);

    // Picking another line or kind only refreshes the widgets from the copy and emits nothing. The
    // refresh's setValue calls reach edited() but are ignored there.
    connect(m_line, &QComboBox::currentIndexChanged, this, &GeometryPanel::showLine);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &GeometryPanel::showKind);
    connect(m_included, &QCheckBox::toggled, this, &GeometryPanel::edited);
    connect(m_element, &QComboBox::currentIndexChanged, this, &GeometryPanel::edited);
    connect(m_audience, &QTableWidget::cellChanged, this, &GeometryPanel::edited);
    // Appends a point 5 m beyond the last one at the same height, e.g. (30, 1.2) gives (35, 1.2).
    // Nothing is added once the line holds more points than kMaxAudienceSegments.
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_geometry.audience.size() > predict::kMaxAudienceSegments)
            return;
        predict::PlanePoint last = m_geometry.audience.back();
        m_geometry.audience.push_back({last.x + 5, last.z});
        showAudience();
        emit geometryEdited(m_geometry);
    });
    // At least two points are kept, so the audience stays a line.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_geometry.audience.size() <= 2)
            return;
        m_geometry.audience.pop_back();
        showAudience();
        emit geometryEdited(m_geometry);
    });
    connect(
        addKindButton, &QPushButton::clicked, this, [this] { addKind(m_newKind->currentText()); });
    connect(import, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, "Import directivity", {}, "Directivity (*.csv);;All files (*)");
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            importDirectivity(path);
    });
    setGeometry(predict::defaultGeometry());
}

// Keyboard tracking is off, so valueChanged fires when an entry is committed, not on each
// keystroke. Every box made here reports to edited().
QDoubleSpinBox *GeometryPanel::spin(
    const char *name, double lo, double hi, double step, int decimals, const QString &suffix)
{
    auto *s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setKeyboardTracking(false);
    connect(s, &QDoubleSpinBox::valueChanged, this, &GeometryPanel::edited);
    return s;
}

void GeometryPanel::setGeometry(const predict::Geometry &g)
{
    m_geometry = g;
    // At least one kind is kept, borrowed from the default geometry, so the kind combo always has
    // an entry.
    if (m_geometry.kinds.empty())
        m_geometry.kinds.push_back(predict::defaultGeometry().kinds.front());
    // Without this flag, the air boxes' valueChanged would call takeEdits, which would read the
    // line and kind widgets before they show the new geometry.
    m_showing = true;
    m_temperature->setValue(g.air.temperatureC);
    m_humidity->setValue(g.air.humidityPercent);
    m_pressure->setValue(g.air.pressureKPa);
    // The selection is kept by its text; when findText returns -1, the first kind is picked. Kinds
    // with an empty model are listed as "(any)".
    const QString kind = m_kind->currentText();
    m_kind->clear();
    for (const predict::CabinetKind &k : m_geometry.kinds)
        m_kind->addItem(
            k.model.empty() ? QStringLiteral("(any)") : QString::fromStdString(k.model));
    m_kind->setCurrentIndex(std::max(0, m_kind->findText(kind)));
    m_showing = false;
    fillLines();
    offerModels();
    showLine();
    showKind();
    showAudience();
}

void GeometryPanel::setCentreNames(const std::vector<std::string> &names)
{
    // Unchanged names return early, so the line picker keeps its selection.
    if (names == m_centreNames)
        return;
    m_centreNames = names;
    fillLines();
    showLine();
}

void GeometryPanel::fillLines()
{
    // "Line A".., or on a site "Main line A".. "Delay 1 line D".
    QStringList items;
    for (int c = 0; c < m_geometry.centres(); ++c)
        for (int l = 1; l <= predict::kLines; ++l) {
            // Centre names are passed only when there are several centres, so a single centre
            // gives "line A". The first letter is then raised: "line A" becomes "Line A".
            const std::string name = predict::lineName(
                m_geometry.centres() > 1 ? m_centreNames : std::vector<std::string> {}, c, l);
            items << QString::fromStdString(name).replace(0, 1, QString(name[0]).toUpper());
        }
    QStringList now;
    for (int i = 0; i < m_line->count(); ++i)
        now << m_line->itemText(i);
    // An unchanged list leaves the combo and its selection alone.
    if (now == items)
        return;
    // Blocked so that clearing and refilling the combo does not run showLine on each intermediate
    // index. The old index is clamped into the new list, e.g. 7 into four items gives 3.
    const QSignalBlocker block(m_line);
    const int was = m_line->currentIndex();
    m_line->clear();
    m_line->addItems(items);
    m_line->setCurrentIndex(std::clamp(was, 0, int(items.size()) - 1));
}

void GeometryPanel::setModels(const std::vector<std::string> &models)
{
    if (models == m_models)
        return;
    m_models = models;
    offerModels();
}

void GeometryPanel::offerModels()
{
    // The list offers only non-empty models that no kind names yet, each once. The first offer is
    // selected; with none, the text typed before is put back.
    const QString typed = m_newKind->currentText();
    m_newKind->clear();
    for (const std::string &model : m_models) {
        const QString text = QString::fromStdString(model);
        const bool named = std::any_of(m_geometry.kinds.begin(), m_geometry.kinds.end(),
            [&](const predict::CabinetKind &k) { return k.model == model; });
        if (!model.empty() && !named && m_newKind->findText(text) < 0)
            m_newKind->addItem(text);
    }
    m_newKind->setCurrentText(m_newKind->count() > 0 ? m_newKind->itemText(0) : typed);
}

bool GeometryPanel::addKind(const QString &typed)
{
    const QString model = typed.trimmed();
    const std::string name = model.toStdString();
    // Each refusal explains itself in the note under the kinds and leaves the geometry unchanged.
    const auto refuse = [this](const QString &why) {
        m_kindNote->setText(why);
        return false;
    };
    if (model.isEmpty())
        return refuse(QStringLiteral("Type the model the cabinets report, e.g. \"LAC-1\"."));
    if (model.size() > predict::kMaxModelChars)
        return refuse(
            QStringLiteral("A model has at most %1 characters.").arg(predict::kMaxModelChars));
    if (std::any_of(m_geometry.kinds.begin(), m_geometry.kinds.end(),
            [&](const predict::CabinetKind &k) { return k.model == name; }))
        return refuse(QStringLiteral("\"%1\" has a kind already.").arg(model));
    if (m_geometry.kinds.size() >= std::size_t(predict::kMaxKinds))
        return refuse(QStringLiteral("At most %1 kinds.").arg(predict::kMaxKinds));
    // The new kind copies whatever m_geometry.kind returns for this model before the model is set,
    // so its dimensions and element carry over.
    predict::CabinetKind kind = m_geometry.kind(name);
    kind.model = name;
    m_geometry.kinds.push_back(kind);
    m_kindNote->setText(QStringLiteral("Added \"%1\" as the kind it took so far.").arg(model));
    // Reloaded through a copy, so setGeometry's argument is not the member it assigns. The new
    // kind is then selected as the last entry.
    const predict::Geometry g = m_geometry;
    setGeometry(g);
    m_kind->setCurrentIndex(m_kind->count() - 1);
    emit geometryEdited(m_geometry);
    return true;
}

void GeometryPanel::showLine()
{
    m_showing = true;
    const int k = std::max(0, m_line->currentIndex());
    const predict::LineRig &l = m_geometry.rig(k / predict::kLines, k % predict::kLines + 1);
    m_included->setChecked(l.included);
    m_x->setValue(l.x);
    m_height->setValue(l.topHeight);
    m_angle->setValue(l.topAngle);
    for (std::size_t i = 0; i < m_splays.size(); ++i)
        m_splays[i]->setValue(l.splays[i]);
    m_showing = false;
}

void GeometryPanel::showKind()
{
    const int k = m_kind->currentIndex();
    // Returns while the kind combo is empty or out of step with the kinds.
    if (k < 0 || std::size_t(k) >= m_geometry.kinds.size())
        return;
    m_showing = true;
    const predict::CabinetKind &kind = m_geometry.kinds[std::size_t(k)];
    m_kindHeight->setValue(kind.height);
    m_kindDepth->setValue(kind.depth);
    // The element combo's index is the ElementModel kind's value, matching the order of
    // kElementTexts.
    m_element->setCurrentIndex(int(kind.element.kind));
    m_measured->setText(kind.element.measured ? QStringLiteral("%1 frequencies x %2 angles")
                                                    .arg(kind.element.measured->frequencies.size())
                                                    .arg(kind.element.measured->angles.size())
                                              : QStringLiteral("no measurement"));
    m_showing = false;
}

void GeometryPanel::showAudience()
{
    m_showing = true;
    // Every row is rebuilt. Each setItem fires cellChanged, which m_showing turns away from
    // edited().
    m_audience->setRowCount(int(m_geometry.audience.size()));
    for (int r = 0; r < m_audience->rowCount(); ++r) {
        const predict::PlanePoint &p = m_geometry.audience[std::size_t(r)];
        m_audience->setItem(r, 0, new QTableWidgetItem(QString::number(p.x)));
        m_audience->setItem(r, 1, new QTableWidgetItem(QString::number(p.z)));
    }
    m_showing = false;
}

void GeometryPanel::takeEdits()
{
    // Everything shown is written back, including the fields not touched, into the line and the
    // kind currently picked.
    predict::Geometry &g = m_geometry;
    g.air = {m_temperature->value(), m_humidity->value(), m_pressure->value()};
    const int line = std::max(0, m_line->currentIndex());
    predict::LineRig &l = g.rig(line / predict::kLines, line % predict::kLines + 1);
    l.included = m_included->isChecked();
    l.x = m_x->value();
    l.topHeight = m_height->value();
    l.topAngle = m_angle->value();
    for (std::size_t i = 0; i < m_splays.size(); ++i)
        l.splays[i] = m_splays[i]->value();
    const int k = m_kind->currentIndex();
    if (k >= 0 && std::size_t(k) < g.kinds.size()) {
        predict::CabinetKind &kind = g.kinds[std::size_t(k)];
        kind.height = m_kindHeight->value();
        kind.depth = m_kindDepth->value();
        kind.element.kind = predict::ElementModel::Kind(m_element->currentIndex());
    }
    // A cell that does not read as a number within range keeps the value it had.
    for (int r = 0; r < m_audience->rowCount() && std::size_t(r) < g.audience.size(); ++r) {
        bool okX = false, okZ = false;
        const double x = m_audience->item(r, 0) ? m_audience->item(r, 0)->text().toDouble(&okX) : 0;
        const double z = m_audience->item(r, 1) ? m_audience->item(r, 1)->text().toDouble(&okZ) : 0;
        if (okX && std::fabs(x) <= 500)
            g.audience[std::size_t(r)].x = x;
        if (okZ && z >= -50 && z <= 100)
            g.audience[std::size_t(r)].z = z;
    }
}

void GeometryPanel::edited()
{
    // Signals raised while the panel fills its own widgets are ignored here.
    if (m_showing)
        return;
    takeEdits();
    emit geometryEdited(m_geometry);
}

bool GeometryPanel::importDirectivity(const QString &path)
{
    QFile file(path);
    std::string error = "cannot be read";
    std::shared_ptr<const predict::MeasuredDirectivity> m;
    // An open file over the limit is refused with its size. A file that will not open keeps
    // "cannot be read". A parse failure leaves its reason in `error`.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxCsvBytes) {
        const QByteArray text = file.read(kMaxCsvBytes);
        m = predict::parseDirectivityCsv({text.constData(), std::size_t(text.size())}, &error);
    } else if (file.isOpen()) {
        error = "larger than 16 MiB";
    }
    const int k = m_kind->currentIndex();
    // A failure shows its reason in place of the measurement summary and leaves the kind as it
    // was.
    if (!m || k < 0 || std::size_t(k) >= m_geometry.kinds.size()) {
        m_measured->setText(QStringLiteral("Not imported: %1").arg(QString::fromStdString(error)));
        return false;
    }
    predict::CabinetKind &kind = m_geometry.kinds[std::size_t(k)];
    // Success replaces the picked kind's element with a measured one holding the parsed table.
    // showKind then sets the element combo under m_showing, so only the emit below reports it.
    kind.element = {predict::ElementModel::Measured, m};
    showKind();
    emit geometryEdited(m_geometry);
    return true;
}
