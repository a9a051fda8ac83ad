/*
 * Sets up what both editor windows share: the dark face with its OFFLINE caption and notice line,
 * three disabled history buttons, and the link to the undo history. buildFace and
 * buildHistoryButtons must run before setHistory, which finds the buttons by object name and uses
 * the notice line buildFace creates.
 */
#include "model_editor.h"

#include "history_controls.h"

#include <QPushButton>

namespace edit {

void EditorView::setHistory(HistoryControls &controls)
{
    m_history = &controls.history();
    // The buttons are found by the object names buildHistoryButtons gave them, so a face built
    // without them hands attach nullptr.
    controls.attach(&m_window, m_window.findChild<QPushButton *>("btnUndo"),
        m_window.findChild<QPushButton *>("btnRedo"),
        m_window.findChild<QPushButton *>("btnHistory"));
    // An undo or redo that changed another cabinet than the one shown says so here: the
    // controls show nothing of it.
    m_notice->follow(*m_history, this, [this] { return address(); });
}

QVBoxLayout *EditorView::buildFace(const QString &name, const FaceStyle &style)
{
    QVBoxLayout *root = makeFace(&m_window, name,
        "QLabel { color: #dfe6ee; } QGroupBox { color: #9fd3ff; border: 1px solid #4a5058; "
            + style.groupBox + " } QGroupBox::title { subcontrol-origin: margin; left: 8px; "
            + style.groupTitle + " } QCheckBox { color: #dfe6ee; } " + style.more);
    m_offline = std::make_unique<OfflineMark>(&m_window, root);
    m_notice = std::make_unique<NoticeLine>(&m_window, root);
    return root;
}

std::array<QPushButton *, 3> EditorView::buildHistoryButtons(QWidget *parent)
{
    std::array<QPushButton *, 3> buttons {};
    std::size_t i = 0;
    for (auto [name, text] :
        {std::pair {"btnUndo", "Undo"}, {"btnRedo", "Redo"}, {"btnHistory", "History"}}) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(name);
        // The buttons stay disabled here; the history controls take them over in setHistory.
        b->setEnabled(false);
        paintFace(b, look::kSkyBlue);
        buttons[i++] = b;
    }
    return buttons;
}

} // namespace edit
