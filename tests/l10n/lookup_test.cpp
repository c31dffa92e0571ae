/*
 * Checks the way from a locale name to a shown text. A name is parsed, outdated language codes are
 * replaced, and the lookup picks a catalogue by language alone or throws UnsupportedLocaleError.
 * CurrentLocalizations builds on this with a system locale and a chosen language, and falls to
 * English where the lookup would throw. The tests that change this shared state hold a
 * ScopedAppScope; the others, including the plural and number tests at the end, call the functions
 * directly.
 */
#include "core/state/app_scope.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/l10n_format.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

// Only the listed old codes are mapped; a current code such as "de" comes back as it went in.
TEST(LanguageLookup, DeprecatedCodesAreReplaced)
{
    EXPECT_EQ(l10nNormalizeLanguage("in"), "id");
    EXPECT_EQ(l10nNormalizeLanguage("iw"), "he");
    EXPECT_EQ(l10nNormalizeLanguage("ji"), "yi");
    EXPECT_EQ(l10nNormalizeLanguage("jw"), "jv");
    EXPECT_EQ(l10nNormalizeLanguage("mo"), "ro");
    EXPECT_EQ(l10nNormalizeLanguage("drw"), "prs");
    EXPECT_EQ(l10nNormalizeLanguage("tmp"), "tyj");
    EXPECT_EQ(l10nNormalizeLanguage("de"), "de");
    // Matching is case-sensitive, so the upper-case form is not recognised as the old code and
    // stays as it is. This is also why "EN" counts as unsupported further down.
    EXPECT_EQ(l10nNormalizeLanguage("IN"), "IN");
}

// Each loop feeds several spellings of one language, with underscore or hyphen and with or without
// script and region, and expects the catalogue's own bare code. The streamed name tells which
// spelling failed.
TEST(LanguageLookup, CountryAndScriptPlayNoPart)
{
    for (const char *name : {"de", "de_AT", "de_CH", "de-DE"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "de") << name;
    for (const char *name : {"es", "es_MX", "es_419"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "es") << name;
    // The script stands between language and region here, so the parser must not take "Latn" for
    // the country.
    EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString("en_Latn_GB"))->localeName(), "en");
    for (const char *name : {"fr", "fr_CA", "fr_BE", "fr-Latn-CH"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "fr") << name;
    // the older code "in" still reaches the Indonesian catalogue, which names itself "id"
    for (const char *name : {"id", "id_ID", "in", "in_ID"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "id") << name;
    for (const char *name : {"ja", "ja_JP"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "ja") << name;
    for (const char *name : {"ko", "ko_KR", "ko-Kore-KR"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "ko") << name;
    for (const char *name : {"ru", "ru_RU", "ru_UA"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "ru") << name;
    // one Portuguese catalogue, Brazilian in wording and numbers, serves every region
    for (const char *name : {"pt", "pt_BR", "pt_PT", "pt-AO"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "pt") << name;
    // one Chinese catalogue, written in simplified characters, serves every script and region
    for (const char *name : {"zh", "zh_CN", "zh_TW", "zh_HK", "zh_Hans", "zh_Hant", "zh_Hant_TW", "zh-Hans-SG"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "zh") << name;
    for (const char *name : {"th", "th_TH", "th-Thai-TH"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "th") << name;
    for (const char *name : {"vi", "vi_VN", "vi-Latn-VN"})
        EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString(name))->localeName(), "vi") << name;
}

TEST(LanguageLookup, EachLookupGivesANewCatalogueOfTheLanguage)
{
    auto first = lookupAppLocalizations(L10nLocale::fromString("en"));
    auto second = lookupAppLocalizations(L10nLocale::fromString("en"));
    // The pointers differ while the texts agree: a caller gets an object of its own, and code must
    // not compare catalogues by address to tell whether the language is the same.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->text(L10n::commonOk), second->text(L10n::commonOk));
    EXPECT_EQ(lookupAppLocalizations(L10nLocale::fromString("de"))->text(L10n::ttsSleepChaptersLeft, 1), "Noch 1 Kapitel");
}

// The lookup itself has no English fallback; it throws, and the message has to name the locale.
TEST(LanguageLookup, UnsupportedLanguagesFailWithTheLocaleInTheMessage)
{
    // The message shows the locale after replacement, with its region kept: "iw_IL" is reported as
    // "he_IL". "EN" stays in upper case and is refused although "en" exists.
    const struct
    {
        const char *locale;
        const char *shown;
    } cases[] = {{"it", "\"it\""}, {"iw_IL", "\"he_IL\""}, {"EN", "\"EN\""}, {"yue_Hant_HK", "\"yue_Hant_HK\""}};
    for (const auto &c : cases) {
        try {
            lookupAppLocalizations(L10nLocale::fromString(c.locale));
            // Reached only when nothing was thrown. An exception of another type would pass the
            // handler below and fail the test as well.
            ADD_FAILURE() << c.locale << " was looked up";
        } catch (const UnsupportedLocaleError &e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("AppLocalizations.delegate failed to load unsupported locale "), std::string::npos);
            EXPECT_NE(message.find(c.shown), std::string::npos) << message;
            EXPECT_NE(message.find("This is likely an issue with the localizations generation tool."),
                      std::string::npos);
        }
    }
}

// Both lists hold the same twelve languages but in different orders, and the comparison includes
// the order: the offered codes are alphabetical, while the supported locales put English first. A
// new catalogue has to be added to both expectations.
TEST(LanguageLookup, LanguagesWithDataAreOffered)
{
    EXPECT_EQ(l10nOfferedLanguageCodes(), QStringList({"de", "en", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"}));
    EXPECT_EQ(l10nAppSupportedLocales(), QStringList({"en", "de", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"}));
    // The old code "in" has to be accepted here too, not only by the lookup.
    EXPECT_TRUE(AppLocalizationsDelegate::instance().isSupported(L10nLocale::fromString("in_ID")));
    EXPECT_TRUE(AppLocalizationsDelegate::instance().isSupported(L10nLocale::fromString("pt_BR")));
    // a language whose data is not written yet stays unsupported
    EXPECT_FALSE(AppLocalizationsDelegate::instance().isSupported(L10nLocale::fromString("it_IT")));
}

// The delegate answers yes or no where the lookup returns or throws. Any name for which the two
// disagree would either hide a usable language or let an unsupported one through to the throw.
TEST(LanguageLookup, DelegateAgreesWithTheLookup)
{
    const AppLocalizationsDelegate &delegate = AppLocalizationsDelegate::instance();
    // The names mix plain, regional, outdated, unsupported, upper-case and empty ones. The
    // expected answer is not written down but taken from the lookup in each pass.
    for (const char *name : {"de", "en_US", "es_ES", "fr", "it", "in", "iw", "EN", "", "pt_PT", "zh_Hans"}) {
        const L10nLocale locale = L10nLocale::fromString(name);
        bool looked = true;
        try {
            lookupAppLocalizations(locale);
        } catch (const UnsupportedLocaleError &) {
            looked = false;
        }
        EXPECT_EQ(delegate.isSupported(locale), looked) << name;
        if (looked) {
            // The loaded name is compared with the normalised language, since "in" loads a
            // catalogue that calls itself "id". Load is tried only where the lookup succeeded.
            EXPECT_EQ(delegate.load(locale)->localeName(), l10nNormalizeLanguage(locale.language));
        }
    }
    // Another delegate instance is no reason to load the texts again.
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
}

// The steps build on each other, so their order matters: system locale, unsupported system locale,
// choice, same choice with a region, no choice.
TEST(CurrentLanguage, FollowsTheSystemThenTheChoiceAndFallsToEnglish)
{
    ScopedAppScope scope;
    CurrentLocalizations &current = CurrentLocalizations::instance();
    QSignalSpy changed(&current, &CurrentLocalizations::languageChanged);

    current.setSystemLocale(L10nLocale::fromString("de_DE"));
    EXPECT_EQ(AppLocalizations::of().localeName(), "de");
    // An unsupported system language gives English and does not leave the German from the step
    // before in place.
    current.setSystemLocale(L10nLocale::fromString("it_IT"));
    EXPECT_EQ(AppLocalizations::of().localeName(), "en");
    // The system locale is still Italian here, so Spanish can only come from the choice.
    current.setChosenLanguage("es");
    EXPECT_EQ(AppLocalizations::of().localeName(), "es");
    // The same name serves in two ways: called, it gives the text in the current language; passed
    // to text(), it is the key for a given catalogue.
    EXPECT_EQ(L10n::commonOk(), CurrentLocalizations::instance().catalogue().text(L10n::commonOk));
    EXPECT_EQ(L10n::commonOk(), lookupAppLocalizations(L10nLocale::fromString("es"))->text(L10n::commonOk));
    // The count is taken just before the call, so only signals sent by that call matter, however
    // many the earlier steps sent.
    const int before = changed.count();
    current.setChosenLanguage("es_MX"); // same catalogue: nothing to reload
    EXPECT_EQ(changed.count(), before);
    // An empty choice means "follow the system", which is still Italian and so ends in English.
    current.setChosenLanguage("");
    EXPECT_EQ(AppLocalizations::of().localeName(), "en");
}

// Buttons that Qt labels itself take their words from installed translators, not from the
// catalogues, so these must change along with the language.
TEST(CurrentLanguage, ToolkitWordsFollowTheLanguage)
{
    ScopedAppScope scope;
    CurrentLocalizations &current = CurrentLocalizations::instance();
    current.setChosenLanguage("de");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    // Without a matching translator, translate returns the source text, so "Cancel" shows that the
    // German words no longer apply.
    current.setChosenLanguage("en");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(CurrentLanguage, ContextFreeAccessorNeverFails)
{
    ScopedAppScope scope;
    CurrentLocalizations &current = CurrentLocalizations::instance();
    current.setSystemLocale(L10nLocale::fromString("ja_JP"));
    EXPECT_EQ(appLocalizations()->localeName(), "ja");
    current.setSystemLocale(L10nLocale::fromString("ko_KR"));
    EXPECT_EQ(appLocalizations()->localeName(), "ko");
    // a language without a catalogue falls to English
    current.setSystemLocale(L10nLocale::fromString("it_IT"));
    EXPECT_EQ(appLocalizations()->localeName(), "en");
    // Hebrew has no catalogue, and the system locale is still Italian, so neither can supply a
    // text and English remains. The accessor returns a catalogue here, where the bare lookup would
    // throw.
    current.setChosenLanguage("iw");
    EXPECT_EQ(appLocalizations()->localeName(), "en");
    current.setChosenLanguage("de");
    EXPECT_EQ(appLocalizations()->localeName(), "de");
}

// The third argument is a set of the forms a text has. An exact 0 or 1 takes its own form if the
// set holds it; otherwise the language's plural category decides, and a category the text lacks
// becomes Other.
TEST(PluralRule, ExactZeroAndOneComeBeforeTheCategory)
{
    const L10nPluralForms zeroOneOther = L10nPluralForms(L10nPluralForm::Zero) | L10nPluralForms(L10nPluralForm::One) |
                                         L10nPluralForms(L10nPluralForm::Other);
    const L10nPluralForms oneOther = L10nPluralForms(L10nPluralForm::One) | L10nPluralForms(L10nPluralForm::Other);
    EXPECT_EQ(l10nPluralForm("en", 0, zeroOneOther), L10nPluralForm::Zero);
    // English puts 0 in the category "other", so without a zero form it reads like any plural.
    EXPECT_EQ(l10nPluralForm("en", 0, oneOther), L10nPluralForm::Other);
    EXPECT_EQ(l10nPluralForm("de", 1, oneOther), L10nPluralForm::One);
    // In English only 1 is singular, so 21 is Other; the same number gives One for Russian at the
    // end.
    EXPECT_EQ(l10nPluralForm("en", 21, oneOther), L10nPluralForm::Other);
    // The number 1 asks for the one form, but this text has only Other.
    EXPECT_EQ(l10nPluralForm("es", 1, L10nPluralForms(L10nPluralForm::Other)), L10nPluralForm::Other);
    // The CLDR category decides beyond 0 and 1: Spanish millions are "many", taken as other when absent.
    EXPECT_EQ(l10nPluralCategory("es", 1000000), "many");
    // The category function knows nothing of the exact forms: 0 is plain "other" here, even for a
    // text that has a zero form.
    EXPECT_EQ(l10nPluralCategory("es", 0), "other");
    EXPECT_EQ(l10nPluralCategory("de", 1), "one");
    EXPECT_EQ(l10nPluralForm("es", 1000000, oneOther), L10nPluralForm::Other);
    // The same million as above, but now the set holds Many, so the category is used as it is.
    EXPECT_EQ(l10nPluralForm("es", 1000000, oneOther | L10nPluralForms(L10nPluralForm::Many)), L10nPluralForm::Many);
    // A language whose category one covers more than 1 (Russian 21) takes the one form there.
    EXPECT_EQ(l10nPluralForm("ru", 21, oneOther), L10nPluralForm::One);
}

// A size's unit stands where each language puts that unit: after a blank in most (Russian included), after a
// no-break space for German gigabytes, a narrow no-break space in French, right after the number in Korean.
TEST(NumberInsertion, DataSizesSeparateTheirUnitAsTheLanguageDoes)
{
    // The number comes as finished text and passes through unchanged: German keeps the point of
    // "1.5" here, so a caller has to format the decimals before the call. The special blanks are
    // written as escapes because they look like ordinary ones in an editor.
    const struct {
        const char *language;
        const char *number;
        L10nDataUnit unit;
        QString text;
    } cases[] = {
        {"en", "14.0", L10nDataUnit::kilobytes, QStringLiteral("14.0 KB")},
        {"ru", "14.0", L10nDataUnit::kilobytes, QStringLiteral("14.0 KB")},
        {"ru", "512", L10nDataUnit::bytes, QStringLiteral("512 B")},
        {"ru", "2.5", L10nDataUnit::megabytes, QStringLiteral("2.5 MB")},
        {"de", "1.5", L10nDataUnit::gigabytes, QStringLiteral("1.5\u00A0GB")},
        {"fr", "14.0", L10nDataUnit::kilobytes, QStringLiteral("14.0\u202FKB")},
        {"ko", "14.0", L10nDataUnit::kilobytes, QStringLiteral("14.0KB")},
        {"ja", "3", L10nDataUnit::megabytes, QStringLiteral("3 MB")},
        {"zh", "3", L10nDataUnit::megabytes, QStringLiteral("3 MB")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10nDataSize(QString::fromLatin1(c.language), QString::fromLatin1(c.number), c.unit), c.text)
            << c.language << " " << c.number;
}

// Grouping puts the language's separator after every three digits from the right, and the sign
// takes no part in the count.
TEST(NumberInsertion, GroupedPatternPerLanguage)
{
    EXPECT_EQ(l10nGrouped("en", 1234), "1,234");
    EXPECT_EQ(l10nGrouped("de", 1234), "1.234");
    // Spanish groups four digits too. CLDR's own rule for Spanish leaves 1234 without a separator,
    // so formatting through a standard locale library could change this result.
    EXPECT_EQ(l10nGrouped("es", 1234), "1.234");
    EXPECT_EQ(l10nGrouped("es", 12345678), "12.345.678");
    // Three digits are the most that stay without a separator.
    EXPECT_EQ(l10nGrouped("en", 999), "999");
    EXPECT_EQ(l10nGrouped("en", -1234), "-1,234");
    // The plain form has no separator at any length and depends on no language, so it takes no
    // language argument.
    EXPECT_EQ(l10nPlain(-12345), "-12345");
    // A variant with text is inserted as it is, and one with a number as its bare digits.
    EXPECT_EQ(l10nText(QVariant(QStringLiteral("Kai"))), "Kai");
    EXPECT_EQ(l10nText(QVariant(42)), "42");
}
