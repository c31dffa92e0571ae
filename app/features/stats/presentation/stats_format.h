#pragma once

#include "features/stats/domain/timeframe_stats.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class AppLocalizations;

// The texts of the statistics screens, charts and cards in the catalogue's language.
class StatsFormat
{
public:
    StatsFormat(const AppLocalizations &l10n, QString languageTag);
    // The catalogue in force.
    static StatsFormat of();

    const AppLocalizations &l10n() const { return m_l10n; }
    const QString &languageTag() const { return m_tag; }

    // "12m" below an hour, else "2h" or "2h 5m".
    QString duration(qint64 seconds) const;
    // Plain digits below 1,000, else the locale's short compact form ("1.2K").
    QString compact(qint64 value) const;
    QString monthShort(int month) const;
    QString monthNarrow(int month) const;
    QString monthDay(const QDate &date) const;
    // The abbreviated month, day and year ("Jan 5, 2024").
    QString dateMedium(const QDate &date) const { return pattern(date, "yMMMd"); }
    QString weekday(const QDate &date) const;
    QString weekdayNarrow(const QDate &date) const;
    // "07:00–09:00"; 24 stands for the midnight that ends the day.
    static QString hourRange(int start, int end);
    // The non-empty texts joined by a space, or by nothing in Japanese and Chinese.
    QString sentences(const QStringList &parts) const;
    // "+20%", "−33%" (U+2212), or none when there is nothing before or the change rounds to 0.
    static std::optional<QString> change(qint64 current, qint64 previous);
    // The opening paragraph of the statistics body.
    QString lede(const TimeframeStats &stats, std::optional<int> days) const;
    QString insight(const StatsInsight &insight) const;

private:
    QString pattern(const QDate &date, const char *skeleton) const;

    const AppLocalizations &m_l10n;
    QString m_tag;
};

// The busiest two consecutive hours (23 wraps to 0): the first hour and its share of all time; none without time.
std::optional<std::pair<int, double>> peakHours(const std::array<qint64, 24> &hours);

// "999", "1.0k", "1.1k", "250k", "1.0M": one decimal below 100 of the unit, whole from 100.
QString compactCount(qint64 value);
// "-1,234": groups of three with ",".
QString groupedCount(qint64 value);
