#pragma once

#include "features/ai/domain/chunk_glossary.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <optional>

// Latin, Greek or Cyrillic text (with their marks and general punctuation): such terms match as whole words.
bool glossaryNeedsWordBoundary(const QString &text);
// Whether the text holds the term: as a whole word for spaced scripts, as a substring otherwise.
bool glossaryTextContains(const QString &text, const QString &term);
// The active terms that occur in the text, at most 80 (locked ones, then the most used, are kept), longest
// source first.
QList<GlossaryTerm> glossaryTermsIn(const QString &text, const QList<GlossaryTerm> &terms);
// A model's proposal merged into the stored term: a new unseen term, nothing for an ignored one, else the
// stored term with one more hit and the proposed rendering recorded as a previous target when it differs.
std::optional<GlossaryTerm> mergeGlossaryCandidate(const std::optional<GlossaryTerm> &stored,
                                                   const GlossaryCandidate &candidate, std::optional<int> chapterIdx);
// A reader's edit: locked, seen, not ignored; a replaced rendering becomes a previous target.
GlossaryTerm applyGlossaryEdit(const std::optional<GlossaryTerm> &stored, const GlossaryTerm &edited);
QStringList decodeGlossaryPrevious(const QString &json);
QString encodeGlossaryPrevious(const QStringList &previous);

// A former rendering rewritten to the chosen one in shown text; spaced-script ones only as whole words.
class GlossaryFix
{
public:
    GlossaryFix(QString from, QString to);
    const QString &from() const { return m_from; }
    const QString &to() const { return m_to; }
    bool wordBoundary() const { return m_wordBoundary; }
    QString applyTo(const QString &line) const;
    bool operator==(const GlossaryFix &other) const { return m_from == other.m_from && m_to == other.m_to; }

private:
    QString m_from;
    QString m_to;
    bool m_wordBoundary = false;
    std::shared_ptr<QRegularExpression> m_pattern; // whole-word matching, built once
};

// The fixes of a novel's terms: previous targets of eligible terms (not ignored, fixing, not `other`, with a
// target) that are no term's source and long enough (3 units in spaced scripts, else 2), longest first.
QList<GlossaryFix> glossaryFixRules(const QList<GlossaryTerm> &terms);
// The fixes applied line by line; a line is never emptied.
QString applyGlossaryFixes(const QString &text, const QList<GlossaryFix> &fixes);

// What the glossary sheet lists for a search and a chosen kind. The kinds on offer are those of the active
// terms, in kind order; a chosen kind no active term has any more filters nothing. Active terms of the kind
// that match come new ones first, then by the chapter they were first met in (those never met last), then by
// target; ignored terms that match keep their order (by source) and ignore the kind. A term matches when the
// trimmed, lower-cased search is empty or is part of its lower-cased source, target or note.
struct GlossarySheetView {
    QList<GlossaryTerm> shown;
    QList<GlossaryTerm> ignored;
    QList<GlossaryKind> kinds;
    std::optional<GlossaryKind> kind; // the filter in force
};
GlossarySheetView glossarySheetView(const QList<GlossaryTerm> &terms, const QString &search,
                                    std::optional<GlossaryKind> chosen);

inline constexpr int kGlossaryNoteLimit = 120;
// The term the term sheet saves: the edited term (or a new one by the reader) with the trimmed fields, the
// note cut to 120 code units; none while the source or the target is blank.
std::optional<GlossaryTerm> glossaryEditedTerm(const std::optional<GlossaryTerm> &edited, const QString &source,
                                               const QString &target, GlossaryKind kind, const QString &note,
                                               bool fixPrevious);
