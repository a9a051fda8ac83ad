#pragma once

#include <QDialog>

// "Version": product name, version and the maker's web address.
class TVersion : public QDialog
{
    Q_OBJECT
public:
    static constexpr char kWebAddress[] = "https://colonnade-audio.example/";
    explicit TVersion(QWidget *parent = nullptr);
};

// "Information": created and destroyed with the main window.
class TInformation : public QDialog
{
    Q_OBJECT
public:
    explicit TInformation(QWidget *parent = nullptr);
};
