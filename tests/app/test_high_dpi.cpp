// At a scale factor above 1 (QT_SCALE_FACTOR, set by CTest) the pictures and controls are drawn
// at the screen's resolution: a control's grab shows detail finer than one logical pixel, which
// an enlarged bitmap (every logical pixel a uniform block) never has.
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Blocks of scale x scale device pixels, one per logical pixel, that are not one colour.
int detailedBlocks(const QImage &image, int scale)
{
    int detailed = 0;
    for (int y = 0; y + scale <= image.height(); y += scale)
        for (int x = 0; x + scale <= image.width(); x += scale) {
            const QRgb first = image.pixel(x, y);
            bool uniform = true;
            for (int dy = 0; dy < scale && uniform; ++dy)
                for (int dx = 0; dx < scale && uniform; ++dx)
                    uniform = image.pixel(x + dx, y + dy) == first;
            detailed += uniform ? 0 : 1;
        }
    return detailed;
}

} // namespace

TEST(HighDpi, PicturesAndControlsAreDrawnAtTheScreensResolution)
{
    const int scale = int(std::lround(qApp->devicePixelRatio()));
    ASSERT_GE(scale, 2) << "run with QT_SCALE_FACTOR of 2 or more";

    TTFrame_Line frame(0, 1, nullptr);
    frame.setLamp(TTFrame_Line::SignalLamp, Qt::green);
    frame.show();
    EditorModel model;
    DeviceEditorPath path(model);
    TLine_Array editor(path);
    editor.show();
    QApplication::processEvents();

    struct Case
    {
        const char *what;
        QWidget *widget;
    };
    const Case cases[] = {
        {"cabinet face", frame.face()},
        {"lamp", frame.face()->indicator(TTFrame_Line::SignalLamp)},
        {"plot", editor.findChild<QWidget *>("FFTDraw1")},
        {"meter scale", editor.findChild<QWidget *>("pntmtr_Vol0")->parentWidget()},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.what;
        const QImage image = c.widget->grab().toImage();
        EXPECT_EQ(image.size(), c.widget->size() * scale) << c.what;
        EXPECT_GT(detailedBlocks(image, scale), 0) << c.what << " is an enlarged bitmap";
    }
    // The face pictures are drawn with at least as many pixels as the screen shows of them.
    for (const QImage &face : {pictures::cabinetFace(1, false), pictures::cabinetFace(2, true)})
        EXPECT_GE(face.width(), frame.face()->width() * scale);
}
