#pragma once

#include "predict/geometry.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace show {

// The prediction's geometry as a show file keeps it ("geometry": air, lines, kinds,
// audience), and back. Reading throws ShowFault at the first fault, with its JSON path under
// `path`.
QJsonObject geometryJson(const predict::Geometry &g);
predict::Geometry readGeometry(const QJsonObject &o, const QString &path);

// A site's one geometry, kept at the top of a site show: the air, the kinds and the audience
// once, and in "centres" each centre's `name` and `lines`, in the order of `names` (the
// site's centres). Reading checks that the entries name those centres in that order.
QJsonObject siteGeometryJson(const predict::Geometry &g, const QStringList &names);
predict::Geometry readSiteGeometry(
    const QJsonObject &o, const QString &path, const QStringList &names);

} // namespace show
