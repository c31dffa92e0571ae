#pragma once

#include "features/achievements/domain/achievement_catalogue.h"
#include "features/stats/presentation/stats_format.h"

#include <QDateTime>
#include <optional>

class AppLocalizations;

// The words of the achievement screens, in the catalogue's language.
class AchievementTerms
{
public:
    AchievementTerms(const AppLocalizations &l10n, QString languageTag);
    static AchievementTerms of();

    QString name(const AchievementFamily &family) const;
    // A hidden family keeps its name to itself until it is earned.
    QString shownName(const AchievementFamily &family, bool earned) const;
    QString rule(const AchievementFamily &family) const;
    QString group(AchievementGroup group) const;
    QString metal(int tier) const;
    static QString numeral(int tier);
    // "Tier II of 4"; none for a one-tier family.
    std::optional<QString> tierOf(const AchievementFamily &family, int tier) const;
    QString grouped(qint64 n) const;
    QString compact(qint64 n) const;
    // The value in the family's unit ("100K words", "3 nights", "October 31").
    QString amount(const AchievementFamily &family, qint64 n) const;
    // "45K / 100K": the value capped at the target.
    QString fraction(const AchievementFamily &family, qint64 value, qint64 target) const;
    QString date(const QDateTime &at) const;
    QString a11y(const AchievementFamily &family, int tier, qint64 value) const;
    const AppLocalizations &l10n() const { return m_l10n; }

private:
    bool compactUnit(const AchievementFamily &family) const;

    const AppLocalizations &m_l10n;
    StatsFormat m_format;
};
