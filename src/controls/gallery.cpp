// Renders every display control in a few states to PNG files, so anyone can look at them.
// Usage: colonnade-gallery OUTDIR   (QT_SCALE_FACTOR=2 renders at 200 %)
#include "cmeter.h"
#include "fft_draw.h"
#include "link_canvas.h"
#include "picture_panels.h"
#include "pictures.h"
#include "slider.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// Events are processed so layout, style sheets and the first paint are done before grabbing. A
// failed write is reported on stderr and the run goes on.
void save(QWidget &w, const QString &dir, const QString &name)
{
    w.show();
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(name + ".png");
    if (!w.grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    w.hide();
}

QWidget *titled(QWidget *inner, const QString &title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(6, 6, 6, 6);
    auto *t = new QLabel(title, box);
    t->setStyleSheet("color: #ccd; font-size: 11px;");
    l->addWidget(t);
    // Reparenting hands ownership of the control to the box, which its parent window then deletes.
    inner->setParent(box);
    l->addWidget(inner, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the images go into the current directory.
    const QString dir = argc > 1 ? argv[1] : QStringLiteral(".");
    QDir().mkpath(dir);

    // Meters: a level meter at several values, a three-zone meter, a reversed one.
    QWidget meters;
    meters.setStyleSheet("background: #202226;");
    auto *ml = new QHBoxLayout(&meters);
    // With 16 segments (3 clip, 2 limit): 0 is empty, 11 fills exactly the normal zone, 12 enters
    // the limit zone, 14 reaches the clip zone, and 16 is full.
    const int levels[] = {0, 11, 12, 14, 16};
    for (int v : levels) {
        auto *m = new CMeter;
        m->setFixedSize(24, 200);
        m->SetMetetvalue(v);
        ml->addWidget(titled(m, QString("16/3/2 v%1").arg(v), &meters));
    }
    auto *level = new CMeter;
    level->setFixedSize(24, 200);
    // At height 200, 40 segments with gap 1 are 200/40 - 1 = 4 pixels tall; with no limit or clip
    // zones, all 27 lit segments use the normal colour.
    level->SetMax(40);
    level->setSegmentGap(1);
    level->setClipSegNum(0);
    level->setLimiSegNum(0);
    level->SetMetetvalue(27);
    ml->addWidget(titled(level, "40 seg", &meters));
    auto *rev = new CMeter;
    rev->setFixedSize(24, 200);
    rev->SetMax(40);
    rev->setSegmentGap(1);
    // 40 - 5 - 3 = 32 normal segments, so value 38 lights 0-31 in the normal colour (set to red
    // here), 32-34 yellow and 35-37 in the clip colour (set to green), counted from the top.
    rev->setIsReverseMeter(true);
    rev->setClipSegNum(5);
    rev->setLimiSegNum(3);
    rev->setNormalSegColor(Qt::red);
    rev->setClipSegColor(QColor(0, 255, 0));
    rev->SetMetetvalue(38);
    ml->addWidget(titled(rev, "reversed", &meters));
    save(meters, dir, "meters");

    // Sliders and lamps.
    QWidget sliders;
    sliders.setStyleSheet("background: #2a2d33;");
    auto *sl = new QHBoxLayout(&sliders);
    for (int pos : {1, 30, 61}) {
        auto *s = new delay_button;
        s->setFixedSize(50, 130);
        s->SetImage(pictures::sliderThumb());
        s->SetMin(1);
        s->SetRatio(1.7);
        s->SetMax(61);
        s->SetPos(pos);
        sl->addWidget(titled(s, QString("pos %1").arg(pos), &sliders));
    }
    const QColor lampColours[] = {Qt::red, Qt::yellow, QColor(0, 255, 0), QColor(0, 0, 0x80)};
    // The first four lamps are lit in their colours; the fifth stays unselected as the "off"
    // sample.
    for (int i = 0; i < 5; ++i) {
        auto *x = new xbuttx;
        x->setFixedSize(30, 30);
        if (i < 4) {
            x->selectColor = lampColours[i];
            x->setSelect(true);
        }
        sl->addWidget(titled(x, i < 4 ? "lamp" : "off", &sliders));
    }
    save(sliders, dir, "sliders_lamps");

    // Cabinet faces and the panel with group bars and lamps.
    QWidget faces;
    faces.setStyleSheet("background: #1b1d21;");
    auto *fl = new QVBoxLayout(&faces);
    // Every face kind is shown both unselected and selected, for four panels.
    for (int kind : {1, 2}) {
        for (bool selected : {false, true}) {
            auto *p = new XPNGPanel;
            p->setFixedSize(297, 89);
            p->setBackGroundImage(pictures::cabinetFace(kind, false));
            p->selectImage(pictures::cabinetFace(kind, true));
            p->selectimagebool(selected);
            p->GroupSelect(selected, QColor(0, 128, 255));
            p->indicator(0)->setColor(selected ? QColor(0, 255, 0) : QColor(0xC0, 0xC0, 0xC0));
            p->indicator(2)->setColor(selected ? Qt::red : QColor(0xC0, 0xC0, 0xC0));
            fl->addWidget(titled(p,
                QString("kind %1%2").arg(kind).arg(selected ? ", selected, group" : ""), &faces));
        }
    }
    auto *line = new TPanelSanJiaoClent;
    line->setFixedSize(120, 60);
    line->SetImage_back(pictures::lineIcon());
    line->SetCapname("A");
    fl->addWidget(titled(line, "line icon", &faces));
    save(faces, dir, "faces");

    // The link canvas with two lines and their boxes.
    DrawButton links;
    links.resize(500, 260);
    links.SetPageColor(QColor(0x6D, 0x6D, 0x6D));
    links.SetPenColor(QColor(0, 255, 0));
    // The record is reused: changing `id` makes the second call add a new line that shares the
    // same start, instead of replacing the first. `draw` must be nonzero or the line is skipped.
    BRectMSG a;
    a.id = 1;
    a.startX = 140;
    a.startY = 60;
    a.endX = 300;
    a.endY = 40;
    a.draw = 1;
    links.Darw(a);
    a.id = 2;
    a.endY = 180;
    links.Darw(a);
    links.DarwRect(true);
    links.MainDarwRect(true);
    save(links, dir, "links");

    // The response plot as the editor shows it.
    TFFTDraw plot;
    plot.resize(900, 400);
    plot.setXAutoScale(false);
    plot.setYAutoScale(false);
    plot.SetXYMinMax(256, 1024, -30, 30);
    plot.setNumHorzGrid(9);
    plot.setFFTNuimber(TFFTDraw::n2048);
    plot.setPlotTitle(" ");
    plot.setXTitle("");
    plot.setYTitle("");
    std::vector<double> y(1024);
    for (int i = 0; i < 1024; ++i) {
        // Index i maps log-spaced onto 1..24000 Hz, e.g. i 512 gives about 155 Hz. The curve has a
        // 6 dB bump centred at 1 kHz, falls 24 dB per decade below 60 Hz, and is lowered by 3 dB
        // overall.
        const double f = std::pow(24000.0, i / 1024.0);
        y[std::size_t(i)] = 6 * std::exp(-std::pow(std::log10(f / 1000) * 4, 2))
            - 24 * std::max(0.0, std::log10(60 / f)) - 3;
    }
    plot.FFTDraw(3, y.data(), 1024, 0, Qt::red, 0);
    const QColor bands[] = {Qt::red, Qt::yellow, Qt::magenta, Qt::cyan, QColor(0, 255, 0),
        QColor(0xA6, 0xCA, 0xF0), QColor(0, 0x80, 0x80), QColor(0x80, 0x80, 0)};
    const int freqs[] = {55, 111, 222, 445, 1000, 1700, 3570, 7130};
    for (int b = 0; b < 8; ++b) {
        // This inverts that mapping; e.g. 1000 Hz gives 3 / 4.38 * 1024, about 701.
        const double x = std::log10(freqs[b]) / std::log10(24000.0) * 1024;
        // Only the fifth band (1000 Hz) gets +3; the others get -3.
        plot.DrawBlock(b == 4 ? 3 : -3, freqs[b], x, 35, bands[b], b, false, 0, 0);
    }
    plot.DrawBlock(-3, 27, std::log10(60) / std::log10(24000.0) * 1024, 0, Qt::red, 8, false, 0, 1);
    plot.DrawBlock(
        -3, 14260, std::log10(14260) / std::log10(24000.0) * 1024, 0, Qt::red, 9, false, 0, 1);
    plot.SETmyData(4, 35, true);
    save(plot, dir, "plot");

    // Pictures on their own.
    QLabel icon;
    icon.setPixmap(QPixmap::fromImage(pictures::appIcon(64)));
    save(icon, dir, "icon");
    // Returns 0 even if a picture could not be written; failures show only on stderr.
    return 0;
}
