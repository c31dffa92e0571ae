#include "l10n/l10n_format.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// PluralRules objects are costly to build and immutable once built; one per language for the process.
const icu::PluralRules *rulesFor(const QString &localeName)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(localeName);
    if (it != cache.constEnd())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(localeName.toLatin1().constData()), status));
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

} // namespace

QString l10nPluralCategory(const QString &localeName, qint64 count)
{
    const icu::PluralRules *rules = rulesFor(localeName);
    if (!rules)
        return QStringLiteral("other");
    return fromIcu(rules->select(static_cast<double>(count)));
}

L10nPluralForm l10nPluralForm(const QString &localeName, qint64 count, L10nPluralForms forms)
{
    if (count == 0 && has(forms, L10nPluralForm::Zero))
        return L10nPluralForm::Zero;
    if (count == 1 && has(forms, L10nPluralForm::One))
        return L10nPluralForm::One;
    if (count == 2 && has(forms, L10nPluralForm::Two))
        return L10nPluralForm::Two;
    L10nPluralForm form = formOfCategory(l10nPluralCategory(localeName, count));
    if (form == L10nPluralForm::Two && !has(forms, form))
        form = L10nPluralForm::Few;
    return has(forms, form) ? form : L10nPluralForm::Other;
}

QString l10nGrouped(const QString &localeName, qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    // ON_ALIGNED groups every number of five digits or more and four-digit numbers too, unlike the locale
    // default (German and Spanish leave 1234 ungrouped by their minimum-grouping rule).
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(
                                        icu::Locale(localeName.toLatin1().constData()))
                                        .grouping(UNUM_GROUPING_ON_ALIGNED)
                                        .precision(icu::number::Precision::maxFraction(3))
                                        .formatInt(value, status)
                                        .toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return fromIcu(text);
}

QString l10nText(const QVariant &value)
{
    return value.toString();
}
