#pragma once

#include <QAbstractItemView>
#include <QLabel>
#include <QListWidget>

// Small parts the site's dialogs share, each named for the tests that find it.

// A label that wraps its text.
inline QLabel *wrappedLabel(QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// A list that shows lines and takes no selection.
inline QListWidget *plainList(QWidget *parent, const char *objectName)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}
