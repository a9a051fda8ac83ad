#pragma once

#include "support/run_program.h"

#include <QDir>
#include <QRegularExpression>

// A PDF read back as a reader would: its text as pdftotext lays it out (pages end with a form
// feed), and its pages rendered by pdftoppm.
inline QString pdfText(const QString &pdf)
{
    return runProgram("pdftotext", {"-layout", pdf, "-"}).out;
}

inline int pdfPageCount(const QString &text)
{
    return int(text.count('\f'));
}

// Renders every page as a PNG into `folder`; the names of the pictures it wrote.
inline QStringList renderPages(const QString &pdf, const QString &folder)
{
    const Result r = runProgram("pdftoppm", {"-r", "20", "-png", pdf, QDir(folder).filePath("p")});
    if (r.code != 0)
        return {};
    return QDir(folder).entryList({"p*.png"}, QDir::Files);
}

// The line of `text` that matches `pattern` (empty when none does).
inline QString lineMatching(const QString &text, const QString &pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
    return re.match(text).captured(0);
}
