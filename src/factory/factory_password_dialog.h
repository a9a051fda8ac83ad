#pragma once

#include <QDialog>

class QLineEdit;

// "FactoryPassword": one 6-character edit and "OK". A wrong password says "Password err!"
// and leaves the dialog open; the right one accepts it.
class TFactoryPassword : public QDialog
{
    Q_OBJECT
public:
    explicit TFactoryPassword(QWidget *parent = nullptr);
    void OKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QLineEdit *m_edit;
};
