#pragma once

#include "features/cultivation/domain/cultivation_config.h"
#include "features/cultivation/domain/progress_view.h"

#include <QColor>
#include <QString>

class AppLocalizations;

// A rank's three colours: its main colour, a lighter tint and a darker shade.
struct RankPalette {
    QColor base;
    QColor light;
    QColor deep;
};

// The palette and the one-glyph mark of a rank; ranks outside 1..9 are clamped into it.
const RankPalette &rankPalette(int rank);
QString rankGlyph(ProgressStyle style, int rank);
int clampRank(int rank);

// The wording of progress in the user's vocabulary: ranks, levels and amounts as texts of the catalogue.
class ProgressTerms
{
public:
    ProgressTerms(const AppLocalizations &l10n, ProgressStyle style) : m_l10n(l10n), m_style(style) {}
    // The catalogue in force.
    explicit ProgressTerms(ProgressStyle style);

    ProgressStyle style() const { return m_style; }
    bool cultivation() const { return m_style == ProgressStyle::cultivation; }

    // Grouped digits ("12,345"); below a million the compact form is the same, above it "1.2M".
    static QString number(qint64 value);
    static QString compact(qint64 value);

    QString completed() const;
    QString pointsLabel() const;
    QString allRanks() const;
    QString streakLabel() const;
    QString todayCaption() const;
    QString screenTitle() const;
    QString rankUpKicker() const;
    QString ranksTitle() const;
    QString points(qint64 amount) const;
    QString gain(qint64 amount) const;
    QString level(int level) const;
    QString standing(int rank, int level) const;
    QString rankCompleted(int rank) const;
    QString rankName(int rank) const;
    QString title(int rank) const;
    // What is left to the next level, or to the next rank at level 9; "Path complete" when maxed.
    QString toNext(const Standing &standing) const;

private:
    const AppLocalizations &m_l10n;
    ProgressStyle m_style;
};
