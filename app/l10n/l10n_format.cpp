/*
 * Turns message programs, numbers, dates, times and data sizes into text for one language, with
 * ICU supplying the locale rules. A catalogue resolves its plural rules and number formatter once,
 * then format() takes a shortcut for plain literals and lets append() interpret all other
 * messages, calling itself for plural forms. The free functions take a locale name instead and
 * share the same helpers. Costly ICU objects sit in process-wide caches, each behind its own
 * mutex, and failures are cached as well, so they are not tried again.
 */
#include "l10n/l10n_format.h"

#include "l10n/app_localizations.h"
#include "l10n/catalogue_data.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <bit>
#include <memory>

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    // Both sides are UTF-16, so the units are copied without conversion. The length is passed
    // because getBuffer() does not promise a terminating NUL.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// PluralRules objects are costly to build and immutable once built; one per language for the process.
const icu::PluralRules *rulesFor(const QString &localeName)
{
    // The raw pointer returned below outlives the lock because entries are never removed or
    // replaced. If the table grows, only the shared pointers move, not the rules they own.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(localeName);
    if (it != cache.constEnd())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(localeName.toLatin1().constData()), status));
    // A failure is stored as null, which categoryOf() reads as "other" for each count.
    if (U_FAILURE(status))
        rules.reset();
    cache.insert(localeName, rules);
    return rules.get();
}

L10nPluralForm formOfCategory(const QString &category)
{
    if (category == QLatin1String("zero"))
        return L10nPluralForm::Zero;
    if (category == QLatin1String("one"))
        return L10nPluralForm::One;
    if (category == QLatin1String("two"))
        return L10nPluralForm::Two;
    if (category == QLatin1String("few"))
        return L10nPluralForm::Few;
    if (category == QLatin1String("many"))
        return L10nPluralForm::Many;
    return L10nPluralForm::Other;
}

bool has(L10nPluralForms forms, L10nPluralForm form)
{
    return (forms & static_cast<unsigned>(form)) != 0;
}

QString categoryOf(const icu::PluralRules *rules, qint64 count)
{
    // The rules read the absolute value, which would put -1 with 1; a negative count is never "one of".
    if (!rules || count < 0)
        return QStringLiteral("other");
    return fromIcu(rules->select(static_cast<double>(count)));
}

// Picks the plural form in order of precedence, and the order matters. ExactlyOne is tested before
// One, so a Russian message with both uses the first for 1 and the second for 21, whose category
// is also "one". The direct tests for 0, 1 and 2 let a message have such a form in a language
// whose rules lack that category: English puts 0 in "other", yet a zero form is still taken.
L10nPluralForm formOf(const icu::PluralRules *rules, qint64 count, L10nPluralForms forms)
{
    if (count == 1 && has(forms, L10nPluralForm::ExactlyOne))
        return L10nPluralForm::ExactlyOne;
    if (count == 0 && has(forms, L10nPluralForm::Zero))
        return L10nPluralForm::Zero;
    if (count == 1 && has(forms, L10nPluralForm::One))
        return L10nPluralForm::One;
    if (count == 2 && has(forms, L10nPluralForm::Two))
        return L10nPluralForm::Two;
    L10nPluralForm form = formOfCategory(categoryOf(rules, count));
    // Slovenian puts 102 in "two". A message without that form tries few, and the line below
    // settles on other if few is missing too.
    if (form == L10nPluralForm::Two && !has(forms, form))
        form = L10nPluralForm::Few;
    // Other is returned without looking at the mask, so a plural message has to carry an other
    // form.
    return has(forms, form) ? form : L10nPluralForm::Other;
}

icu::number::LocalizedNumberFormatter groupedFormatter(const QString &localeName)
{
    // ON_ALIGNED groups every number of five digits or more and four-digit numbers too, unlike the locale
    // default (German and Spanish leave 1234 ungrouped by their minimum-grouping rule).
    return icu::number::NumberFormatter::withLocale(icu::Locale(localeName.toLatin1().constData()))
        .grouping(UNUM_GROUPING_ON_ALIGNED)
        .precision(icu::number::Precision::maxFraction(3));
}

// Falls back to plain digits if ICU reports an error, so the number itself is never lost.
QString grouped(const icu::number::LocalizedNumberFormatter &formatter, qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return fromIcu(text);
}

icu::Locale localeOfTag(const QString &tag)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = tag.toStdString();
    icu::Locale locale = icu::Locale::forLanguageTag(text, status);
    return U_SUCCESS(status) ? locale : icu::Locale::getEnglish();
}

// One formatter per language and skeleton, built once (the pattern generator is costly) and cloned for each use.
std::shared_ptr<const icu::SimpleDateFormat> dateFormatFor(const QString &localeName, const char *skeleton)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const icu::SimpleDateFormat>> cache;
    // The separator keeps language and skeleton apart, giving keys such as "de|yMMMd".
    const QString key = localeName + QLatin1Char('|') + QLatin1String(skeleton);
    QMutexLocker lock(&mutex);
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeOfTag(localeName);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    std::shared_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_SUCCESS(status)) {
            format = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
            // Noon of the date in UTC, formatted in UTC, names that date in every time zone.
            if (U_SUCCESS(status))
                format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        }
        // Catches an error from either the pattern search or the constructor. The null is cached,
        // and l10nDate() and l10nTime() then return an empty text.
        if (U_FAILURE(status))
            format.reset();
    }
    cache.insert(key, format);
    return format;
}

} // namespace

QString l10nDate(const QString &localeName, const QDate &date, const char *skeleton)
{
    const std::shared_ptr<const icu::SimpleDateFormat> format = dateFormatFor(localeName, skeleton);
    if (!format || !date.isValid())
        return QString();
    const UDate at = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    // The cached format is shared and its lock is already released here. ICU's date formats may
    // not be used by several threads at once, so each call formats with its own clone.
    std::unique_ptr<icu::SimpleDateFormat> copy(format->clone());
    icu::UnicodeString out;
    copy->format(at, out);
    return fromIcu(out);
}

QString l10nTime(const QString &localeName, const QTime &time, const char *skeleton)
{
    const std::shared_ptr<const icu::SimpleDateFormat> format = dateFormatFor(localeName, skeleton);
    if (!format || !time.isValid())
        return QString();
    // The formatter speaks UTC: that time of any day in UTC shows as itself.
    const UDate at = UDate(QDateTime(QDate(2000, 1, 1), time, Qt::UTC).toMSecsSinceEpoch());
    std::unique_ptr<icu::SimpleDateFormat> copy(format->clone());
    icu::UnicodeString out;
    copy->format(at, out);
    return fromIcu(out);
}

QString l10nPluralCategory(const QString &localeName, qint64 count)
{
    return categoryOf(rulesFor(localeName), count);
}

L10nPluralForm l10nPluralForm(const QString &localeName, qint64 count, L10nPluralForms forms)
{
    return formOf(rulesFor(localeName), count, forms);
}

// Builds a formatter on each call, whereas a catalogue keeps one in its L10nLanguageState. In a
// loop the catalogue's Number instruction is the cheaper way.
QString l10nGrouped(const QString &localeName, qint64 value)
{
    return grouped(groupedFormatter(localeName), value);
}

namespace {

// What the language puts between a number and the data unit, read from its short unit pattern ("14 kB" gives a
// blank); a blank when the pattern cannot be read or puts the unit first.
QString dataUnitGap(const QString &localeName, L10nDataUnit unit)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    const QString key = localeName + QLatin1Char('|') + QString::number(int(unit));
    QMutexLocker lock(&mutex);
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const icu::MeasureUnit measure = unit == L10nDataUnit::bytes       ? icu::MeasureUnit::getByte()
                                     : unit == L10nDataUnit::kilobytes ? icu::MeasureUnit::getKilobyte()
                                     : unit == L10nDataUnit::megabytes ? icu::MeasureUnit::getMegabyte()
                                                                       : icu::MeasureUnit::getGigabyte();
    UErrorCode status = U_ZERO_ERROR;
    // A sample value of one digit keeps the result easy to take apart: whatever stands between the
    // 7 and the first letter is the gap.
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(localeOfTag(localeName))
                                        .unit(measure)
                                        .unitWidth(UNUM_UNIT_WIDTH_SHORT)
                                        .grouping(UNUM_GROUPING_OFF)
                                        .formatInt(7, status)
                                        .toString(status);
    QString gap = QStringLiteral(" ");
    const QString written = U_SUCCESS(status) ? fromIcu(text) : QString();
    // For "7 kB" the scan stops at index 2 and the gap is the one blank; for "7kB" it stops at 1
    // and the gap is empty. A text that starts with the unit or with a non-Latin digit keeps the
    // default blank.
    if (written.startsWith(QLatin1Char('7'))) {
        qsizetype end = 1;
        while (end < written.size() && !written.at(end).isLetter())
            ++end;
        gap = written.mid(1, end - 1);
    }
    cache.insert(key, gap);
    return gap;
}

} // namespace

QString l10nDataSize(const QString &localeName, const QString &number, L10nDataUnit unit)
{
    // Indexed by the enum's value, so the order must match L10nDataUnit.
    static const char *const symbols[] = {"B", "KB", "MB", "GB"};
    return number + dataUnitGap(localeName, unit) + QLatin1String(symbols[int(unit)]);
}

QString l10nDataSize(const QString &number, L10nDataUnit unit)
{
    return l10nDataSize(AppLocalizations::of().localeName(), number, unit);
}

QString l10nText(const QVariant &value)
{
    return value.toString();
}

// What a catalogue resolves once for its language: the plural rules and the grouped number pattern.
struct L10nLanguageState
{
    // Borrowed from the cache in rulesFor(), which keeps it for the rest of the process; null if
    // ICU had no rules.
    const icu::PluralRules *rules;
    icu::number::LocalizedNumberFormatter numbers;
};

// The state is built from m_localeName, which works because that member is declared before m_state
// and so is initialized first. Swapping the two declarations would pass an unset name to ICU. The
// tables are only pointed to and have to outlive the catalogue.
AppLocalizations::AppLocalizations(const L10nLanguageData &data)
    : m_pool(data.pool), m_program(data.program), m_entries(data.entries), m_localeName(QLatin1String(data.code)),
      m_state(new L10nLanguageState{rulesFor(m_localeName), groupedFormatter(m_localeName)})
{
}

// Defined here because the header only forward-declares L10nLanguageState, and unique_ptr needs
// the complete type to delete it.
AppLocalizations::~AppLocalizations() = default;

QString AppLocalizations::format(quint32 key, const L10nArg *args, int count) const
{
    if (key >= quint32(l10nKeyIndex.keyCount))
        return QString();
    const quint32 pc = m_entries[key];
    const quint32 *code = m_program + pc;
    // The same test as in fixedText(). Since fixedText() calls back only when the test fails, the
    // two cannot call each other endlessly. code[2] is the word after a two-word Text instruction
    // and is read only once code[0] is known to be one.
    if (L10nOp(code[0] & 0xffu) == L10nOp::Text && L10nOp(code[2]) == L10nOp::End)
        return fixedText(key);
    if (L10nOp(code[0]) == L10nOp::End)
        return QString();
    QString out;
    append(out, pc, args, count);
    return out;
}

// Runs the program from pc until the End of the current message or plural form, adding to out.
// Positions are indexes into the language's whole program, not offsets from the message start.
void AppLocalizations::append(QString &out, quint32 pc, const L10nArg *args, int count) const
{
    const quint32 *program = m_program;
    for (;;) {
        const quint32 word = program[pc];
        const quint32 operand = word >> 8;
        // Guards each use of args, so a null args with a count of 0 is never read.
        const bool given = operand < quint32(count);
        switch (L10nOp(word & 0xffu)) {
        case L10nOp::End:
            return;
        case L10nOp::Text:
            out.append(QStringView(m_pool + program[pc + 1], qsizetype(operand)));
            pc += 2;
            break;
        case L10nOp::Arg:
            if (given) {
                const L10nArg &arg = args[operand];
                switch (arg.kind()) {
                case L10nArg::Kind::Int:
                    out.append(l10nPlain(arg.toInt()));
                    break;
                case L10nArg::Kind::String:
                    out.append(arg.string());
                    break;
                case L10nArg::Kind::Object:
                    out.append(l10nText(arg.object()));
                    break;
                }
            }
            pc += 1;
            break;
        case L10nOp::Number:
            if (given && args[operand].kind() == L10nArg::Kind::Int)
                out.append(grouped(m_state->numbers, args[operand].toInt()));
            pc += 1;
            break;
        case L10nOp::Plural: {
            const L10nPluralForms mask = program[pc + 1];
            // A missing or non-integer argument counts as 0, so some form is still written.
            const qint64 n = given && args[operand].kind() == L10nArg::Kind::Int ? args[operand].toInt() : 0;
            const unsigned form = static_cast<unsigned>(formOf(m_state->rules, n, mask));
            // The forms present are stored in order, so a form's slot is the number of present forms before it.
            const int slot = std::popcount(mask & (form - 1u));
            append(out, program[pc + 2 + slot], args, count);
            // The continuation follows the list of starts. With two forms it is at pc + 4, and the
            // text after the plural goes on from there.
            pc = program[pc + 2 + std::popcount(mask)];
            break;
        }
        default:
            return;
        }
    }
}
