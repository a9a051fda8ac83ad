#pragma once

#include "predict/geometry.h"

#include <QJsonObject>
#include <QString>

namespace show {

// The prediction's geometry as a show file keeps it ("geometry": air, lines, kinds,
// audience), and back. Reading throws ShowFault at the first fault, with its JSON path under
// `path`.
QJsonObject geometryJson(const predict::Geometry &g);
predict::Geometry readGeometry(const QJsonObject &o, const QString &path);

} // namespace show
