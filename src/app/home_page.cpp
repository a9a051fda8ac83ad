/*
 * Lays out the home page from HomePageModel over a fixed 1600×1000 canvas that rebuild keeps.
 * rebuild deletes every other direct child and walks the slots. For each slot it recreates a line
 * picture and a control-centre frame with a port list where the slot marks them in use. It then
 * passes every slot's connection record to the canvas.
 */
#include "home_page.h"

#include "controls/link_canvas.h"
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "panel/line_array_panel.h"

#include <QComboBox>

HomePage::HomePage(HomePageModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    m_canvas = new DrawButton(this);
    m_canvas->setObjectName("btnimgx");
    m_canvas->SetPageColor(QColor(0x6D, 0x6D, 0x6D));
    m_canvas->SetPenColor(QColor(0, 255, 0));
    m_canvas->resize(1600, 1000);
}

void HomePage::rebuild()
{
    // Only direct children other than the canvas are deleted; each frame's combo box goes with its
    // frame.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != m_canvas)
            delete w;
    for (std::size_t s = 0; s < m_model.homeSlots.size(); ++s) {
        const protocol::HomeSlot &h = m_model.homeSlots[s];
        if (h.lineInUse) {
            auto *line = new TPanelSanJiaoClent(this);
            line->setObjectName(QStringLiteral("LineClient%1").arg(s));
            line->setGeometry(h.lineLeft, h.lineTop, 209, 106);
            line->SetImage_back(pictures::lineIcon({209, 106}));
            line->SetCapname(QString::fromStdString(m_model.names[s]));
            line->show();
        }
        if (h.centreInUse) {
            auto *port = new TPanelSanJiaoClent(this);
            port->setObjectName(QStringLiteral("TRig_Port%1").arg(s));
            port->setGeometry(h.centreLeft, h.centreTop, 150, 60);
            port->setStyleSheet("background: #3a3f47;");
            auto *list = new QComboBox(port);
            list->setObjectName("ComboBox1");
            list->addItems({"Port A", "Port B", "Port C", "Port D"});
            list->setGeometry(10, 30, 130, 22);
            list->setPlaceholderText("Select"); // shown before any port was chosen (index 100)
            // Indices 0 to 3 pick a listed port, and anything above 3 leaves none chosen so the
            // placeholder shows.
            list->setCurrentIndex(h.centreListIndex <= 3 ? h.centreListIndex : -1);
            port->setEnabled(!h.made); // a frame whose connection is made cannot change
            port->show();
        }
        // This runs for every slot, used or not; the draw flag carries whether the connection is
        // drawn.
        BRectMSG r;
        r.id = quint32(h.port);
        r.startX = h.startX;
        r.endX = h.endX;
        r.startY = h.startY;
        r.endY = h.endY;
        r.user[0] = h.fromCentre;
        r.user[3] = h.toLine;
        r.userFlags[0] = quint8(h.made);
        r.userFlags[1] = quint8(h.attached);
        r.draw = quint8(h.visible);
        m_canvas->Darw(r);
    }
    // The canvas is lowered after the new frames exist, so they stay above it.
    m_canvas->lower();
    update();
}
