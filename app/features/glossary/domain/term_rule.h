#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A reader's find-and-replace rule for one novel: every occurrence of the literal pattern is replaced wherever
// the novel's text is shown, spoken, searched or exported. The stored text never changes.
struct TermRule
{
    QString pattern;
    QString replacement;
    bool enabled = true;
    QString description; // one line of at most 120 code units, "" when none

    TermRule copyWith(bool on) const
    {
        TermRule copy = *this;
        copy.enabled = on;
        return copy;
    }
    bool operator==(const TermRule &) const = default;

    // None unless an object with a non-empty string "pattern" and a string "replacement".
    static std::optional<TermRule> fromJson(const QJsonValue &value);
    // "pattern", "replacement", "enabled" and, when not empty, "description", in that order, compact.
    QString toJsonText() const;
    QJsonValue toJson() const;
    // The valid entries of a JSON array in order; anything else gives the empty list. Never fails.
    static QList<TermRule> decodeList(const QString &text);
    static QList<TermRule> fromJsonArray(const QJsonValue &value);
    static QString encodeList(const QList<TermRule> &rules);
};

size_t qHash(const TermRule &rule, size_t seed = 0);

// A description as stored: not a string gives ""; line breaks become spaces, trimmed, cut to 120 units.
QString sanitizeRuleDescription(const QJsonValue &value);

// The text with the enabled rules applied line by line, in list order; an empty replacement removes the
// pattern and tidies the spacing around it. A line with text is never emptied.
QString applyTermRulesTo(const QString &text, const QList<TermRule> &rules);

// The text with every non-empty line rewritten by `change`, split and joined at line feeds; a line that had
// text and would be left blank stays as it was (a blank line takes its rewritten form).
QString rewriteTextLines(const QString &text, const std::function<QString(const QString &)> &change);

// The rule a reader means when editing from a selection: its pattern, else the replacement of an enabled
// rule, else the one enabled rule whose replacement (2+ units) occurs in the selection; -1 for none.
int findTermRuleForSelection(const QList<TermRule> &rules, const QString &selection);

// The edits of a novel's rule list. Each gives the new list, or none when its guard fails (nothing is written).
namespace TermRuleEdits {
std::optional<QList<TermRule>> add(const QList<TermRule> &rules, const TermRule &rule);
// Incoming rules (first of each pattern, non-empty patterns) replace the rules of their patterns and go last.
std::optional<QList<TermRule>> addAll(const QList<TermRule> &rules, const QList<TermRule> &incoming);
std::optional<QList<TermRule>> update(const QList<TermRule> &rules, int index, const TermRule &rule);
std::optional<QList<TermRule>> remove(const QList<TermRule> &rules, int index);
// Without empty patterns and repeated patterns (the first stays); always written, even empty.
QList<TermRule> distinct(const QList<TermRule> &rules);
std::optional<QList<TermRule>> reorder(const QList<TermRule> &rules, int from, int to);
std::optional<QList<TermRule>> toggle(const QList<TermRule> &rules, int index, bool enabled);
} // namespace TermRuleEdits
