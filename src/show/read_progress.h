#pragma once

#include <QObject>
#include <QString>

namespace show {

// A read of cabinets under way as the operator follows it: how many of how many were read,
// and a way to end it early. A reader says how far it got with `progressed` and that it ended
// with `ended`; after `cancel` it asks nothing more and what it read goes nowhere (no file is
// written, nothing is sent), and the polling it held runs again.
class ReadProgress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool reading() const = 0;
    virtual int cabinetsRead() const = 0;
    virtual int cabinetsToRead() const = 0;
    virtual void cancel() = 0;

signals:
    void started();
    void progressed();
    void ended(bool cancelled);
};

// "Reading 12 of 48 cabinets".
QString readingText(int read, int total);

} // namespace show
