#pragma once

#include <QWidget>

#include <gtest/gtest.h>

// The child of `w` named `name`; a failure of the test when there is none.
template<class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}
