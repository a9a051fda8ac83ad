#pragma once

#include "app/main_window.h"
#include "app/report_dialog.h"
#include "pdf_text.h"
#include "support/spin.h"

#include <QPushButton>

// Presses "Report..." in `window` and waits until the report is gathered; the dialog, or null
// when it did not open.
inline ReportDialog *openReport(TLineArrayEditor &window)
{
    auto *button = window.findChild<QPushButton *>("btnReport");
    if (!button)
        return nullptr;
    button->click();
    auto *dialog = window.findChild<ReportDialog *>("dlgReport");
    if (!dialog || !spinUntil([&] { return !dialog->gathering(); }))
        return nullptr;
    return dialog;
}

// Saves the report through "Save PDF..." to `pdf`; the text of the file written.
inline QString saveReport(ReportDialog &dialog, const QString &pdf)
{
    dialog.choosePath = [pdf] { return pdf; };
    dialog.findChild<QPushButton *>("btnSaveReport")->click();
    return pdfText(pdf);
}
