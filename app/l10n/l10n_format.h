#pragma once

#include <QDate>
#include <QTime>
#include <QString>
#include <QVariant>

// The pieces the catalogue's formatter builds texts from (AppLocalizations::format in l10n_format.cpp).

enum class L10nPluralForm : unsigned {
    Zero = 1u << 0,
    One = 1u << 1,
    Two = 1u << 2,
    Few = 1u << 3,
    Many = 1u << 4,
    Other = 1u << 5,
    // Exactly 1 and no other count of the one category (a Russian 21 reads like 22, not like 1).
    ExactlyOne = 1u << 6,
};
using L10nPluralForms = unsigned;

// The form a plural message with the given forms takes for `count` in the language `localeName`: exactly 0
// takes the zero form and exactly 1 the one form (exactly 2 the two form) when the message has it; otherwise
// the CLDR cardinal category of the count decides (two falls back to few), and a category the message lacks
// takes the other form.
L10nPluralForm l10nPluralForm(const QString &localeName, qint64 count, L10nPluralForms forms);

// The CLDR cardinal plural category of an integer in a language ("zero", "one", "two", "few", "many" or "other").
QString l10nPluralCategory(const QString &localeName, qint64 count);

// An integer as plain decimal digits, "-" when negative, no grouping.
inline QString l10nPlain(qint64 value)
{
    return QString::number(value);
}

// An integer in the locale's decimal pattern "#,##0.###": grouped in threes from the right, four-digit numbers
// included (grouping is forced where the locale's minimum-grouping rule would leave 1234 ungrouped).
QString l10nGrouped(const QString &localeName, qint64 value);

// A date in the language's own best pattern for a CLDR skeleton ("yMMMd": "Jan 5, 2024", "5. Jan. 2024",
// "2024年1月5日"); the empty text for an invalid date. The date as it is, whatever the time zone.
QString l10nDate(const QString &localeName, const QDate &date, const char *skeleton);

// A wall-clock time in the language's own best pattern for a CLDR skeleton ("jm": "4:05 PM", "16:05"); the
// empty text for an invalid time. The time as it is, whatever the time zone.
QString l10nTime(const QString &localeName, const QTime &time, const char *skeleton);

// The data units a size is written in.
enum class L10nDataUnit { bytes, kilobytes, megabytes, gigabytes };

// A data size as the language writes it: `number` as given (each screen rounds by its own rule), the gap the
// language's unit pattern puts between a number and a data unit (a blank in most languages, a narrow no-break
// space in French, none in Korean), then the unit "B", "KB", "MB" or "GB". Every size the app shows is written by
// this one function, so a size reads the same on every screen of one language.
QString l10nDataSize(const QString &localeName, const QString &number, L10nDataUnit unit);
// The same in the interface language.
QString l10nDataSize(const QString &number, L10nDataUnit unit);

// Any value by its text form.
QString l10nText(const QVariant &value);
