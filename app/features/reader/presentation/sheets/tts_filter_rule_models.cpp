/*
 * Backs the list and the editor of TTS filter rules. The list model holds the search text but no
 * copy of the rules: getters read the notifier's current state, edits go to the notifier as tasks,
 * and its stateChanged comes back as rowsChanged so that views read again. The editor model keeps
 * a draft in its own fields, which start() fills and result() turns into a map. That map goes to
 * applyEditorResult() or applyPhraseEditorResult(), and an empty one means there is nothing to
 * store.
 */
#include "features/reader/presentation/sheets/tts_filter_rule_models.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"

QVariantMap ttsRuleToMap(const TtsFilterRule &rule)
{
    // ttsRuleFromMap() reads these same four keys. A key renamed on one side alone would not fail;
    // the field would silently read back as its default.
    return {{"pattern", rule.pattern},
            {"replacement", rule.replacement},
            {"enabled", rule.enabled},
            {"description", rule.description}};
}

TtsFilterRule ttsRuleFromMap(const QVariantMap &map)
{
    // A missing "enabled" counts as on, while missing texts become empty strings, so {"pattern":
    // "a"} gives an enabled rule with an empty replacement.
    return TtsFilterRule{map.value("pattern").toString(), map.value("replacement").toString(),
                         map.value("enabled", true).toBool(), map.value("description").toString()};
}

QString ttsReplacementDisplay(const QString &replacement)
{
    // Exactly one blank gets the word; two blanks fall through to the quoted form.
    if (replacement == QLatin1String(" "))
        return L10n::readerTtsReplacementSpace();
    if (replacement.isEmpty())
        return L10n::readerTermReplacementRemoved();
    return QLatin1Char('"') + replacement + QLatin1Char('"');
}

TtsFilterRulesModel::TtsFilterRulesModel(QObject *parent) : QObject(parent) {}

void TtsFilterRulesModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    // Once this is set, notifier() does not fall back to the shared instance, so call it before
    // the first read.
    m_notifier = notifier;
    connect(notifier, &ReaderPrefsNotifier::stateChanged, this, [this](const ReaderPrefs &) { emit rowsChanged(); });
    emit rowsChanged();
}

ReaderPrefsNotifier &TtsFilterRulesModel::notifier() const
{
    // The pointer is a QPointer, so a notifier that has been destroyed reads as null too, and the
    // next getter binds to the shared instance.
    if (!m_notifier) {
        // First use from a binding: connect quietly (a change signal now would loop the binding).
        auto *self = const_cast<TtsFilterRulesModel *>(this);
        self->m_notifier = &ReaderPrefsNotifier::instance();
        connect(self->m_notifier, &ReaderPrefsNotifier::stateChanged, self,
                [self](const ReaderPrefs &) { emit self->rowsChanged(); });
    }
    return *m_notifier;
}

const TtsFilterRuleList &TtsFilterRulesModel::rules() const
{
    // Returns a reference into the notifier's state. Callers here use it within one call and don't
    // keep it.
    return notifier().state().ttsFilterRules;
}

int TtsFilterRulesModel::ruleCount() const
{
    return int(rules().size());
}

void TtsFilterRulesModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    emit rowsChanged();
}

QList<int> TtsFilterRulesModel::matchingIndexes() const
{
    const QString q = query();
    QList<int> out;
    const TtsFilterRuleList &list = rules();
    for (int i = 0; i < list.size(); ++i) {
        const TtsFilterRule &r = list[i];
        // The query is already trimmed and in lower case, so the fields are lowered to match: "
        // Foo " finds the pattern "FOOD".
        if (q.isEmpty() || r.pattern.toLower().contains(q) || r.replacement.toLower().contains(q)
            || r.description.toLower().contains(q))
            out << i;
    }
    return out;
}

QVariantList TtsFilterRulesModel::rows() const
{
    QVariantList out;
    const TtsFilterRuleList &list = rules();
    for (int index : matchingIndexes()) {
        QVariantMap row = ttsRuleToMap(list[index]);
        // toggle(), remove() and ruleAt() want the place in the full list, not the visible one. If
        // a search leaves only the third rule, its single row carries index 2.
        row.insert("index", index);
        row.insert("replacementText", ttsReplacementDisplay(list[index].replacement));
        out << row;
    }
    return out;
}

QString TtsFilterRulesModel::emptyText() const
{
    // This test has to come first: without rules there are no matches either, and the text would
    // blame the search.
    if (rules().isEmpty())
        return L10n::readerTtsNoRules();
    if (matchingIndexes().isEmpty())
        return L10n::settingsTtsFilterNoMatch(m_search);
    return {};
}

void TtsFilterRulesModel::toggle(int index, bool enabled)
{
    ReaderPrefsNotifier::startLogged(notifier().toggleTtsFilterRule(index, enabled), QStringLiteral("tts rule toggle"));
}

void TtsFilterRulesModel::remove(int index)
{
    ReaderPrefsNotifier::startLogged(notifier().removeTtsFilterRule(index), QStringLiteral("tts rule remove"));
}

void TtsFilterRulesModel::dropAt(int from, int slot)
{
    // With a search active, visible slots are not full-list positions, so a drop is ignored.
    if (searching())
        return;
    // The slot is counted with the dragged row still in the list, so taking it out moves later
    // slots up by one. From 1 to slot 4 gives 3; from 3 to slot 1 stays 1. Slots 1 and 2 both
    // leave row 1 where it is.
    const int to = from < slot ? slot - 1 : slot;
    if (to == from)
        return;
    ReaderPrefsNotifier::startLogged(notifier().reorderTtsFilterRule(from, to), QStringLiteral("tts rule reorder"));
}

void TtsFilterRulesModel::applyEditorResult(const QVariantMap &map, int editingIndex)
{
    if (map.isEmpty())
        return;
    const TtsFilterRule rule = ttsRuleFromMap(map);
    if (editingIndex >= 0) {
        ReaderPrefsNotifier::startLogged(notifier().updateTtsFilterRule(editingIndex, rule),
                                         QStringLiteral("tts rule update"));
        return;
    }
    // Adding a pattern that exists already updates that rule, so this path makes no second rule
    // with the same pattern.
    if (const int same = indexOfPattern(rule.pattern); same >= 0) {
        ReaderPrefsNotifier::startLogged(notifier().updateTtsFilterRule(same, rule), QStringLiteral("tts rule update"));
        return;
    }
    ReaderPrefsNotifier::startLogged(notifier().addTtsFilterRule(rule), QStringLiteral("tts rule add"));
}

int TtsFilterRulesModel::indexOfPattern(const QString &pattern) const
{
    const TtsFilterRuleList &list = rules();
    for (int i = 0; i < list.size(); ++i) {
        // The comparison is exact and minds case, unlike the search.
        if (list[i].pattern == pattern)
            return i;
    }
    return -1;
}

QString TtsFilterRulesModel::applyPhraseEditorResult(const QVariantMap &map, int foundIndex)
{
    if (map.isEmpty())
        return {};
    const TtsFilterRule rule = ttsRuleFromMap(map);
    if (foundIndex >= 0) {
        ReaderPrefsNotifier::startLogged(notifier().updateTtsFilterRule(foundIndex, rule),
                                         QStringLiteral("tts rule update"));
        return L10n::readerTtsRuleUpdated();
    }
    ReaderPrefsNotifier::startLogged(notifier().addTtsFilterRule(rule), QStringLiteral("tts rule add"));
    return L10n::readerTtsRuleAdded();
}

QVariantMap TtsFilterRulesModel::ruleAt(int index) const
{
    const TtsFilterRuleList &list = rules();
    // An index out of range gives an empty map, which the editor's start() takes as a new rule.
    if (index < 0 || index >= list.size())
        return {};
    return ttsRuleToMap(list[index]);
}

TtsFilterRuleEditorModel::TtsFilterRuleEditorModel(QObject *parent) : QObject(parent) {}

void TtsFilterRuleEditorModel::start(const QVariantMap &initial, const QString &initialPattern)
{
    // Both branches set all four draft fields, so an editor used again shows nothing of its last
    // rule.
    m_editMode = !initial.isEmpty();
    if (m_editMode) {
        const TtsFilterRule rule = ttsRuleFromMap(initial);
        m_pattern = rule.pattern;
        m_replacement = rule.replacement;
        m_note = rule.description;
        m_enabled = rule.enabled;
    } else {
        m_pattern = initialPattern;
        m_replacement.clear();
        m_note.clear();
        m_enabled = true;
    }
    // Decided once at the start; typing a pattern later does not change it.
    m_focusReplacement = !m_pattern.isEmpty();
    emit changed();
}

void TtsFilterRuleEditorModel::setPattern(const QString &v)
{
    if (v == m_pattern)
        return;
    m_pattern = v;
    emit changed();
}

void TtsFilterRuleEditorModel::setReplacement(const QString &v)
{
    if (v == m_replacement)
        return;
    m_replacement = v;
    emit changed();
}

void TtsFilterRuleEditorModel::setNote(const QString &v)
{
    // Cutting comes before comparing: with 120 characters in place, one more typed at the end
    // gives the same text and no signal.
    const QString limited = v.left(kNoteLimit);
    if (limited == m_note)
        return;
    m_note = limited;
    emit changed();
}

void TtsFilterRuleEditorModel::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit changed();
}

QVariantMap TtsFilterRuleEditorModel::result() const
{
    // The same condition as canConfirm(); the empty map makes both apply methods return without a
    // write.
    if (m_pattern.isEmpty())
        return {};
    return ttsRuleToMap(TtsFilterRule{m_pattern, m_replacement, m_enabled, m_note.trimmed()});
}
