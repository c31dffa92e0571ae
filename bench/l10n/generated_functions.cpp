// The bodies exactly as the former generator wrote them for English.
#include "generated_functions.h"

#include "l10n/l10n_format.h"

// Builds each English text by joining literals with formatted arguments, with no lookup or parsing
// of a pattern. Texts with a plural switch on l10nPluralForm() and write the chosen wording into
// p0 before joining the rest.
QString GeneratedFunctionsEn::settingsAccentGold() const
{
    return QStringLiteral("Gold");
}

QString GeneratedFunctionsEn::ttsSleepChaptersLeft(qint64 count) const
{
    QString p0;
    // The mask names the forms this text has wording for. One carries its number in the literal,
    // so only the default branch formats count: 5 gives "5 chapters left".
    switch (l10nPluralForm(localeName(), count, L10nPluralForms(L10nPluralForm::One) | L10nPluralForms(L10nPluralForm::Other))) {
    case L10nPluralForm::One:
        p0 = QStringLiteral("1 chapter left");
        break;
    default:
        p0 = l10nPlain(count) + QStringLiteral(" chapters left");
        break;
    }
    return p0;
}

QString GeneratedFunctionsEn::libraryCategoryA11yTitles(const QString &name, qint64 count) const
{
    QString p0;
    // Zero is in the mask here because this text has its own wording for it: "Fantasy, nothing
    // yet" instead of a number.
    switch (l10nPluralForm(localeName(), count, L10nPluralForms(L10nPluralForm::Zero) | L10nPluralForms(L10nPluralForm::One) | L10nPluralForms(L10nPluralForm::Other))) {
    case L10nPluralForm::Zero:
        p0 = QStringLiteral("nothing yet");
        break;
    case L10nPluralForm::One:
        p0 = QStringLiteral("1 title");
        break;
    default:
        p0 = l10nPlain(count) + QStringLiteral(" titles");
        break;
    }
    return name + QStringLiteral(", ") + p0;
}

QString GeneratedFunctionsEn::epubExportDownloadedOf(qint64 downloaded, qint64 total) const
{
    return l10nGrouped(localeName(), downloaded) + QStringLiteral(" of ") + l10nGrouped(localeName(), total) + QStringLiteral(" chapters downloaded");
}

QString GeneratedFunctionsEn::achA11yEarned(const QVariant &name, const QString &tier) const
{
    return l10nText(name) + QStringLiteral(", ") + tier + QStringLiteral(", earned");
}
