#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReaderPrefsNotifier;

// The rule list sheet's rules (and the preference screen's): the search over pattern, replacement and note, the
// rows with their full-list indexes, and the list operations, all written through the preferences notifier.
class TtsFilterRulesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY rowsChanged)
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY rowsChanged)

public:
    explicit TtsFilterRulesModel(QObject *parent = nullptr);
    void setNotifier(ReaderPrefsNotifier *notifier);

    QVariantList rows() const;
    int ruleCount() const;
    bool showSearch() const { return ruleCount() > 4; }
    bool searching() const { return !query().isEmpty(); }
    QString emptyText() const;
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    QString query() const { return m_search.trimmed().toLower(); }
    // Full-list indexes of the rows shown, in list order.
    QList<int> matchingIndexes() const;

    Q_INVOKABLE void toggle(int index, bool enabled);
    Q_INVOKABLE void remove(int index);
    // A drag that takes the row at `from` and drops it before slot `slot`.
    Q_INVOKABLE void dropAt(int from, int slot);
    // An editor's result: with `editingIndex` >= 0 it replaces that rule; a new rule replaces the first rule
    // with exactly its pattern in place, else goes on top.
    Q_INVOKABLE void applyEditorResult(const QVariantMap &rule, int editingIndex);
    // The first rule whose pattern is exactly `pattern`; -1 when there is none.
    Q_INVOKABLE int indexOfPattern(const QString &pattern) const;
    // The result of the editor opened on a selected phrase: it replaces the rule at `foundIndex` (the rule that
    // had the phrase as its pattern when the editor opened) or, with -1, goes on top. Answers the notice to
    // show, "" for no result.
    Q_INVOKABLE QString applyPhraseEditorResult(const QVariantMap &rule, int foundIndex);
    Q_INVOKABLE QVariantMap ruleAt(int index) const;

signals:
    void rowsChanged();

private:
    ReaderPrefsNotifier &notifier() const;
    const TtsFilterRuleList &rules() const;

    QPointer<ReaderPrefsNotifier> m_notifier;
    QString m_search;
};

// One rule's editor: new or edit mode, the three fields and the switch, and what Save or Add returns.
class TtsFilterRuleEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY changed)
    Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(bool previewActive READ previewActive NOTIFY changed)
    Q_PROPERTY(bool focusReplacement READ focusReplacement NOTIFY changed)

public:
    static constexpr int kNoteLimit = 120;
    explicit TtsFilterRuleEditorModel(QObject *parent = nullptr);

    // `initial` empty: a new rule, with `initialPattern` in the pattern field.
    Q_INVOKABLE void start(const QVariantMap &initial, const QString &initialPattern);

    bool editMode() const { return m_editMode; }
    QString pattern() const { return m_pattern; }
    void setPattern(const QString &v);
    QString replacement() const { return m_replacement; }
    void setReplacement(const QString &v);
    QString note() const { return m_note; }
    void setNote(const QString &v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool canConfirm() const { return !m_pattern.isEmpty(); }
    bool previewActive() const { return !m_replacement.trimmed().isEmpty(); }
    bool focusReplacement() const { return m_focusReplacement; }

    // The rule to return (pattern and replacement exactly as typed, the note trimmed); empty while the pattern
    // is empty.
    Q_INVOKABLE QVariantMap result() const;

signals:
    void changed();

private:
    bool m_editMode = false;
    QString m_pattern;
    QString m_replacement;
    QString m_note;
    bool m_enabled = true;
    bool m_focusReplacement = false;
};

QVariantMap ttsRuleToMap(const TtsFilterRule &rule);
TtsFilterRule ttsRuleFromMap(const QVariantMap &map);
// How a row shows a replacement: "(space)" for one blank, "(removed)" for none, else the text in quotes.
QString ttsReplacementDisplay(const QString &replacement);
