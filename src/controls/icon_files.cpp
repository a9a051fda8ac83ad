// Writes the program's icon for the desktop's icon theme: PNG files at the usual sizes and
// an SVG drawn from the same shapes, as DIR/<N>x<N>/apps/NAME.png and DIR/scalable/apps/NAME.svg.
#include "pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <cstdio>

namespace {

// Shapes are drawn at the requested side onto a transparent image; e.g. side 48 writes
// DIR/48x48/apps/NAME.png. The result is false if either the folder or the file cannot be written.
bool writePng(const QString &dir, const QString &name, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    pictures::paintShapes(painter, pictures::appIconShapes(side));
    // Ends painting before the image is saved.
    painter.end();
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(side);
    return QDir().mkpath(folder) && image.save(folder + '/' + name + ".png");
}

bool writeSvg(const QString &dir, const QString &name)
{
    const int side = 256;
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(side);
    // Each shape becomes a rect with rx as its corner radius; QColor::name() gives #rrggbb, so any
    // alpha is dropped.
    for (const pictures::IconShape &s : pictures::appIconShapes(side))
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                              "fill=\"%6\"/>\n")
                   .arg(s.rect.x())
                   .arg(s.rect.y())
                   .arg(s.rect.width())
                   .arg(s.rect.height())
                   .arg(s.radius)
                   .arg(s.colour.name());
    svg += "</svg>\n";
    const QString folder = dir + "/scalable/apps";
    QFile file(folder + '/' + name + ".svg");
    // Counts as success only when every UTF-8 byte was written.
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(svg.toUtf8()) == svg.toUtf8().size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // drawing into images only: no display needed
    const QStringList args = app.arguments();
    // Exactly two arguments, DIR and NAME; anything else exits with status 2.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: colonnade-icon-files DIR NAME\n");
        return 2;
    }
    bool ok = writeSvg(args[1], args[2]);
    for (const int side : {16, 32, 48, 64, 128, 256})
        ok = writePng(args[1], args[2], side) && ok;
    if (!ok)
        std::fprintf(stderr, "colonnade-icon-files: cannot write into %s\n", qPrintable(args[1]));
    // 1 if any file failed.
    return ok ? 0 : 1;
}
