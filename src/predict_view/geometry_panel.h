#pragma once

#include "predict/geometry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

#include <string>
#include <vector>

// "Geometry": where the lines hang, the cabinet kinds, the audience line and the air, as the
// prediction uses them. Every edit is signalled whole.
class GeometryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GeometryPanel(QWidget *parent = nullptr);

    void setGeometry(const predict::Geometry &g); // shows it; signals nothing
    // The names of a site's centres, to name each centre's lines ("Delay 1 line A").
    void setCentreNames(const std::vector<std::string> &names);
    // The models the cabinets report: those without a kind of their own are offered to add.
    void setModels(const std::vector<std::string> &models);
    // Adds a kind for `model` (trimmed), shaped as the kind it took so far, and shows it;
    // false with the reason shown when the text is empty or too long, the model has a kind
    // already or the kinds are full.
    bool addKind(const QString &model);
    const predict::Geometry &geometry() const { return m_geometry; }
    // Reads a directivity CSV into the shown kind; false with the reason shown otherwise.
    bool importDirectivity(const QString &path);

signals:
    void geometryEdited(const predict::Geometry &g);

private:
    QDoubleSpinBox *spin(
        const char *name, double lo, double hi, double step, int decimals, const QString &suffix);
    void fillLines();
    void showLine();
    void showKind();
    void showAudience();
    void offerModels();
    void takeEdits();
    void edited();

    predict::Geometry m_geometry;
    bool m_showing = false;
    QDoubleSpinBox *m_temperature, *m_humidity, *m_pressure;
    QComboBox *m_line;
    QCheckBox *m_included;
    QDoubleSpinBox *m_x, *m_height, *m_angle;
    std::array<QDoubleSpinBox *, predict::kPositions - 1> m_splays {};
    QComboBox *m_kind, *m_element;
    QDoubleSpinBox *m_kindHeight, *m_kindDepth;
    QLabel *m_measured, *m_kindNote;
    QComboBox *m_newKind;
    std::vector<std::string> m_models, m_centreNames;
    QTableWidget *m_audience;
};
