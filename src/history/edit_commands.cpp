/*
 * Implements the undo steps: naming of addresses and changes, the merging of one gesture's moves,
 * and replay through a BlockTarget. RecordedStep puts the source in front of each text. BlockEdit
 * holds one block's before and after values, and BlockEdits holds several that are applied in
 * order and undone in reverse. SettingsEdit swaps whole settings and PanelStep calls back.
 * setBlocks applies only the values that differ and records what is read back.
 */
#include "edit_commands.h"

namespace edit {

QString addressText(const EditAddress &a)
{
    // Groups 1 to 26 become letters, e.g. 1 becomes A and 3 becomes C; any other value becomes "No
    // group".
    const QString group = a.group >= 1 && a.group <= 26
        ? QStringLiteral("Group %1").arg(QChar(u'A' + a.group - 1))
        : QStringLiteral("No group");
    return QStringLiteral("%1 line %2").arg(group).arg(a.line);
}

void RecordedStep::setSource(const QString &who)
{
    // Puts the new source in front of the step's current text.
    m_source = who;
    setOwnText(text());
}

void RecordedStep::setOwnText(const QString &own)
{
    setText(m_source.isEmpty() ? own : m_source + QStringLiteral(": ") + own);
}

BlockEdit::BlockEdit(BlockTarget &target, const EditAddress &address, const BlockId &block,
    const BlockValue &from, const BlockValue &to, quint64 gesture)
    : m_target(target)
    , m_address(address)
    , m_block(block)
    , m_from(from)
    , m_to(to)
    , m_gesture(gesture)
{
    // Named at once, so the step has its text before it is pushed.
    name();
}

void BlockEdit::name()
{
    setOwnText(QStringLiteral("%1: %2").arg(
        m_target.placeText(m_address), m_target.describe(m_block, m_from, m_to)));
}

QString changeText(const QString &before, const QString &after)
{
    // Counts the leading characters both texts share; for "EQ 7 gain +2.0 dB" and "EQ 7 gain 0.0
    // dB" that is 10.
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    // Back to the start of the word in which they part.
    const qsizetype cut = same > 0 ? before.lastIndexOf(QLatin1Char(' '), same - 1) + 1 : 0;
    return before + QStringLiteral(" -> ") + after.mid(cut);
}

QString BlockEdit::undoText() const
{
    // Goes from the description of the edit as made to the one with from and to swapped; redoText
    // is the mirror.
    return QStringLiteral("%1: %2").arg(m_target.placeText(m_address),
        changeText(
            m_target.describe(m_block, m_from, m_to), m_target.describe(m_block, m_to, m_from)));
}

QString BlockEdit::redoText() const
{
    return QStringLiteral("%1: %2").arg(m_target.placeText(m_address),
        changeText(
            m_target.describe(m_block, m_to, m_from), m_target.describe(m_block, m_from, m_to)));
}

void BlockEdit::undo()
{
    m_target.setBlock(m_address, m_block, m_from);
}

void BlockEdit::again()
{
    m_target.setBlock(m_address, m_block, m_to);
}

bool BlockEdit::mergeWith(const QUndoCommand *other)
{
    // QUndoStack offers only commands with the same id (2801) for merging, so `other` is a
    // BlockEdit.
    const auto *o = static_cast<const BlockEdit *>(other);
    if (&o->m_target != &m_target || o->m_address != m_address || o->m_block != m_block
        || o->m_gesture != m_gesture || o->source() != source())
        return false;
    // The first move's `from` is kept and the newest `to` taken, e.g. a drag 0→3→5 becomes one
    // step 0→5.
    m_to = o->m_to;
    name();
    // A gesture that ended where it began changed nothing.
    setObsolete(m_to == m_from);
    return true;
}

BlockEdits::BlockEdits(BlockTarget &target, const EditAddress &address, const QString &what,
    std::vector<BlockChange> changes)
    : m_target(target)
    , m_address(address)
    , m_changes(std::move(changes))
{
    setText(QStringLiteral("%1: %2").arg(target.placeText(address), what));
}

void BlockEdits::undo()
{
    // Reverse order makes a block listed twice end at the `from` of its first change.
    for (auto c = m_changes.rbegin(); c != m_changes.rend(); ++c)
        m_target.setBlock(m_address, c->block, c->from);
}

void BlockEdits::again()
{
    for (const BlockChange &c : m_changes)
        m_target.setBlock(m_address, c.block, c.to);
}

std::vector<BlockChange> setBlocks(const std::vector<std::pair<BlockId, BlockValue>> &wanted,
    const std::function<BlockValue(const BlockId &)> &read,
    const std::function<void(const BlockId &, const BlockValue &)> &set)
{
    std::vector<BlockChange> changes;
    for (const auto &[block, value] : wanted) {
        const BlockValue before = read(block);
        if (before == value)
            continue;
        set(block, value);
        // Records the value read back after the set, which may differ from the value asked for.
        changes.push_back({block, before, read(block)});
    }
    return changes;
}

SettingsEdit::SettingsEdit(BlockTarget &target, const EditAddress &address, const QString &what,
    const QByteArray &from, const QByteArray &to)
    : m_target(target)
    , m_address(address)
    , m_from(from)
    , m_to(to)
{
    setText(QStringLiteral("%1: %2").arg(target.placeText(address), what));
}

PanelStep::PanelStep(const QString &text, std::function<void(bool)> set)
    : m_set(std::move(set))
    , m_undo(m_set)
{
    setText(text);
}

bool PanelStep::mergeWith(const QUndoCommand *other)
{
    const auto *o = static_cast<const PanelStep *>(other);
    // Run 0 never merges; otherwise the run and the source must match.
    if (m_run == 0 || o->m_run != m_run || o->source() != source())
        return false;
    m_set = o->m_set;
    setText(o->text());
    return true;
}

} // namespace edit
