/*
 * Turns the shortcut table and the user's bindings into rows for the shortcuts screen, and runs
 * the small state machine that records a new chord. startRecording() opens an edit, recordKey()
 * judges each press, and the edit ends by assignment, by Escape or by stopRecording(). A chord
 * owned by another action waits in m_conflict until confirmReplace() or another press. The
 * bindings themselves live in the shared notifier, whose signal is passed on as changed(), so rows
 * are rebuilt from current data when read.
 */
#include "features/settings/shortcuts/shortcut_editor.h"

#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "l10n/app_localizations_qml.h"

namespace {

QVariantMap chordMap(const ShortcutChord &chord)
{
    return {{QStringLiteral("label"), chord.label()}, {QStringLiteral("parts"), chord.parts()}};
}

const char *groupName(ShortcutGroup group)
{
    switch (group) {
    case ShortcutGroup::reading: return "reading";
    case ShortcutGroup::listening: return "listening";
    case ShortcutGroup::app: return "app";
    }
    // The switch has no default, so a compiler can warn when a new group lacks a name; this line
    // serves values outside the enum.
    return "";
}

const char *groupLabelKey(ShortcutGroup group)
{
    switch (group) {
    case ShortcutGroup::reading: return "settingsShortcutsGroupReading";
    case ShortcutGroup::listening: return "settingsShortcutsGroupListening";
    case ShortcutGroup::app: return "settingsShortcutsGroupApp";
    }
    return "";
}

} // namespace

ShortcutEditor::ShortcutEditor(QObject *parent) : QObject(parent)
{
    // Looks the text up on every call, so the filter compares with the catalogue in use at that
    // moment. The member is public and can be replaced or emptied; groups() copes with an empty
    // one.
    labelOf = [](const char *key) { return AppLocalizationsQml::text(QString::fromLatin1(key), {}); };
    connect(&ShortcutBindingsNotifier::instance(), &ShortcutBindingsNotifier::bindingsChanged, this,
            &ShortcutEditor::changed);
}

void ShortcutEditor::setQuery(const QString &query)
{
    // Setting the same text again stays silent, which spares a rebuild of all rows and keeps a
    // two-way binding from looping.
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

bool ShortcutEditor::matches(const QString &query, const QString &label, const QList<ShortcutChord> &chords)
{
    // Both sides are lowered and the query is trimmed, so " CTRL " finds a chord labelled
    // "Ctrl+K". A blank query matches every action.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || label.toLower().contains(q))
        return true;
    for (const ShortcutChord &chord : chords) {
        if (chord.label().toLower().contains(q))
            return true;
    }
    return false;
}

QVariantList ShortcutEditor::groups() const
{
    const ShortcutBindings &bindings = ShortcutBindingsNotifier::instance().bindings();
    QVariantList groups;
    // This list fixes the order of the groups on the screen; a new group has to be added here as
    // well as to the two name functions above.
    for (ShortcutGroup group : {ShortcutGroup::reading, ShortcutGroup::listening, ShortcutGroup::app}) {
        QVariantList rows;
        for (const AppShortcutInfo &info : appShortcuts()) {
            if (info.group != group)
                continue;
            const QList<ShortcutChord> chords = bindings.chordsFor(info.shortcut);
            // Without a label function the label is empty, and a non-blank query can then match by
            // chord alone.
            if (!matches(m_query, labelOf ? labelOf(info.labelKey) : QString(), chords))
                continue;
            QVariantList chordList;
            for (const ShortcutChord &chord : chords)
                chordList << chordMap(chord);
            // At most one action is being edited, so the replacing, conflict and reserved fields
            // below stay at -1 or empty in the other rows. The replaced chord is looked up by
            // value in the current list; if it has gone meanwhile, the index is -1, as when
            // adding.
            const bool editing = m_recording && m_recording->shortcut == info.shortcut;
            QVariantMap row{{QStringLiteral("id"), QString::fromLatin1(info.id)},
                            {QStringLiteral("labelKey"), QString::fromLatin1(info.labelKey)},
                            {QStringLiteral("customised"), bindings.hasEntry(info.shortcut)},
                            {QStringLiteral("chords"), chordList},
                            {QStringLiteral("editing"), editing},
                            {QStringLiteral("replacingIndex"),
                             editing && m_recording->replacing ? int(chords.indexOf(*m_recording->replacing)) : -1},
                            {QStringLiteral("conflictChord"), editing && m_conflict ? m_conflict->first.label() : QString()},
                            {QStringLiteral("conflictLabelKey"),
                             editing && m_conflict ? QString::fromLatin1(shortcutInfo(m_conflict->second).labelKey) : QString()},
                            {QStringLiteral("reservedChord"), editing && m_reserved ? m_reserved->label() : QString()}};
            rows << row;
        }
        // A group whose actions were all filtered out is dropped, heading included.
        if (rows.isEmpty())
            continue;
        groups << QVariantMap{{QStringLiteral("group"), QString::fromLatin1(groupName(group))},
                              {QStringLiteral("labelKey"), QString::fromLatin1(groupLabelKey(group))},
                              {QStringLiteral("actions"), rows}};
    }
    return groups;
}

bool ShortcutEditor::canRestoreDefaults() const
{
    return !ShortcutBindingsNotifier::instance().bindings().isDefault();
}

QString ShortcutEditor::showShortcutsLabel() const
{
    const QList<ShortcutChord> chords = ShortcutBindingsNotifier::instance().bindings().chordsFor(AppShortcut::showShortcuts);
    return chords.isEmpty() ? QStringLiteral("—") : chords.first().label();
}

void ShortcutEditor::startRecording(const QString &actionId, int chordIndex)
{
    const auto shortcut = shortcutById(actionId);
    if (!shortcut)
        return;
    const QList<ShortcutChord> chords = ShortcutBindingsNotifier::instance().bindings().chordsFor(*shortcut);
    std::optional<ShortcutChord> replacing;
    // An index outside the list, -1 included, leaves nothing to replace, so the new chord is
    // added. The chord is kept by value because an index could point elsewhere once the bindings
    // change.
    if (chordIndex >= 0 && chordIndex < chords.size())
        replacing = chords[chordIndex];
    m_recording = Recording{*shortcut, replacing};
    // What an earlier edit left pending must not show under the new action, nor be confirmed for
    // it.
    m_conflict.reset();
    m_reserved.reset();
    emit changed();
}

void ShortcutEditor::stopRecording()
{
    m_recording.reset();
    m_conflict.reset();
    m_reserved.reset();
    emit changed();
}

bool ShortcutEditor::recordKey(int key, int modifiers, bool autoRepeat)
{
    if (!m_recording)
        return false;
    // A held key repeats its press. Repeats are swallowed, so they neither record a chord nor
    // reach the page's other key handling.
    if (autoRepeat)
        return true;
    const auto chord = ShortcutChord::fromKey(key, Qt::KeyboardModifiers(modifiers));
    // A press that makes no chord is still handled, and recording goes on.
    if (!chord)
        return true;
    // Escape without modifiers leaves the edit. It is tested before the reserved and conflict
    // checks, so it cannot end up as a refused or assigned chord here.
    if (*chord == ShortcutChord::plain(ShortcutChord::kEscape)) {
        stopRecording();
        return true;
    }
    if (isReservedChord(*chord)) {
        m_reserved = chord;
        // A refused chord and a conflict exclude each other: each branch clears the other's field,
        // so the row shows the outcome of the last press alone.
        m_conflict.reset();
        emit changed();
        return true;
    }
    ShortcutBindingsNotifier &notifier = ShortcutBindingsNotifier::instance();
    // The edited action is passed along so the notifier can tell its own chords from those of
    // others. On a conflict nothing is assigned yet; the edit stays open for confirmReplace().
    if (const auto other = notifier.bindings().conflictFor(*chord, m_recording->shortcut)) {
        m_conflict = std::make_pair(*chord, *other);
        m_reserved.reset();
        emit changed();
        return true;
    }
    // Copied first, because stopRecording() empties m_recording. The edit is closed before
    // assign(), so rows rebuilt on the bindings' signal no longer show it as open.
    const Recording recording = *m_recording;
    stopRecording();
    notifier.assign(recording.shortcut, *chord, recording.replacing);
    return true;
}

void ShortcutEditor::confirmReplace()
{
    if (!m_recording || !m_conflict)
        return;
    const Recording recording = *m_recording;
    // The chord is copied too, since stopRecording() also clears the conflict that holds it. The
    // assignment is the same as in recordKey(), with the conflict now accepted.
    const ShortcutChord chord = m_conflict->first;
    stopRecording();
    ShortcutBindingsNotifier::instance().assign(recording.shortcut, chord, recording.replacing);
}

void ShortcutEditor::removeChord(const QString &actionId, int chordIndex)
{
    const auto shortcut = shortcutById(actionId);
    if (!shortcut)
        return;
    ShortcutBindingsNotifier &notifier = ShortcutBindingsNotifier::instance();
    const QList<ShortcutChord> chords = notifier.bindings().chordsFor(*shortcut);
    // An unknown action or an index outside the current chords changes nothing.
    if (chordIndex >= 0 && chordIndex < chords.size())
        notifier.remove(*shortcut, chords[chordIndex]);
}

void ShortcutEditor::resetAction(const QString &actionId)
{
    if (const auto shortcut = shortcutById(actionId))
        ShortcutBindingsNotifier::instance().reset(*shortcut);
}

void ShortcutEditor::restoreDefaults()
{
    ShortcutBindingsNotifier::instance().resetAll();
}
