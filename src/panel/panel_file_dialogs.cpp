/*
 * Each dialog opens in the folder remembered for panel files, records the chosen file there and
 * hands it to the panel's saveAs or load. save skips the dialog when the panel already has a file.
 */
#include "panel_file_dialogs.h"

#include "line_array_panel.h"
#include "platform/remembered.h"

#include <QFileDialog>

namespace {

constexpr auto kPanelFiles = platform::Remembered::FileKind::Panel;

} // namespace

void PanelFileDialogs::BitBtn1Click()
{
    platform::Remembered remembered;
    QFileDialog dialog(&m_panel, "Save as", remembered.folderFor(kPanelFiles), "*.LPan");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed with no extension is given the .LPan suffix that the filter and the Load dialog
    // look for.
    dialog.setDefaultSuffix("LPan");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    remembered.fileUsed(kPanelFiles, dialog.selectedFiles().front());
    m_panel.saveAs(dialog.selectedFiles().front());
}

void PanelFileDialogs::BitBtn2Click()
{
    platform::Remembered remembered;
    const QString file = QFileDialog::getOpenFileName(
        &m_panel, "Load", remembered.folderFor(kPanelFiles), "*.LPan");
    remembered.fileUsed(kPanelFiles, file);
    if (!file.isEmpty())
        m_panel.load(file);
}

void PanelFileDialogs::save()
{
    if (m_panel.panelFile().isEmpty())
        BitBtn1Click();
    else
        m_panel.SavePanelToCurrentFile();
}
