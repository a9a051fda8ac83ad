#pragma once

#include <QWidget>

struct HomePageModel;
class DrawButton;

// The "System Home" page: control-centre frames with a port choice, line pictures and the
// connections between them, rebuilt from the home-page layout model (its tab stays hidden).
class HomePage : public QWidget
{
    Q_OBJECT
public:
    explicit HomePage(HomePageModel &model, QWidget *parent = nullptr);
    // Destroys every frame and picture and recreates those whose slots are in use.
    void rebuild();
    DrawButton *canvas() const { return m_canvas; }

private:
    HomePageModel &m_model;
    DrawButton *m_canvas;
};
