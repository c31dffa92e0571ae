#pragma once

#include "features/glossary/domain/term_rule.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class TermRules;

// The term-rules sheets' state over one novel's list: the rows shown (all, or those whose pattern, replacement or
// note contains the query), the rule just added (highlighted for 2.2 s) and the edits, each through the
// novel's TermRules so it is stored, shown and pushed.
class TermRulesSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    // Each row: index (in the whole list), pattern, replacement, description, enabled, highlighted.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY rowsChanged)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY rowsChanged)
public:
    static constexpr int kHighlightMs = 2200;
    static constexpr int kSearchFrom = 5;

    explicit TermRulesSheetModel(QObject *parent = nullptr);
    ~TermRulesSheetModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    int ruleCount() const;
    bool searching() const { return !m_query.trimmed().isEmpty(); }
    bool searchShown() const { return ruleCount() >= kSearchFrom; }

    Q_INVOKABLE void toggle(int index, bool enabled);
    Q_INVOKABLE void remove(int index);
    // A row dropped at `to` (the list's drop position, before the row there).
    Q_INVOKABLE void drop(int from, int to);
    // Saves the editor's rule: at `index` when editing; a new rule replaces one of the same pattern in place,
    // else it is added and highlighted. Answers true when the rule was added as a new row.
    Q_INVOKABLE bool save(int index, const QString &pattern, const QString &replacement, const QString &description,
                          bool enabled);
    // The rule a selection means, as a row ({} for none).
    Q_INVOKABLE QVariantMap ruleForSelection(const QString &selection) const;
    // Removes the rule the selection found (when still at that index with that pattern).
    Q_INVOKABLE void removeMatching(int index, const QString &pattern);
    // The reader's selection editor: the list as it is when the editor opens (what Undo puts back), then what
    // it closed with (`result`: the edited rule, { deleted: true }, or nothing) for the rule found at `index`
    // with `pattern` (-1 for a new one). A change is stored and told in a 5 s notice with Undo
    // (`selectionEditTold`); a cancelled editor changes and tells nothing.
    Q_INVOKABLE void keepForUndo();
    Q_INVOKABLE void finishSelectionEdit(int index, const QString &pattern, const QVariant &result);

signals:
    void novelKeyChanged();
    void rowsChanged();
    // A rule was added here: the view scrolls to the end.
    void added();
    // The notice a selection edit ended with.
    void selectionEditTold(const QString &message);

private:
    QList<TermRule> current() const;
    QVariantMap rowOf(int index, const TermRule &rule) const;

    QString m_novelKey;
    QString m_query;
    std::shared_ptr<TermRules> m_rules;
    std::optional<TermRule> m_lastAdded;
    QTimer m_highlight;
    QList<TermRule> m_undo;
};
