#pragma once

#include <QTranslator>

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// A locale as the catalogue sees it: language code, optional script and country ("pt_BR", "zh_Hant_TW").
// Kept as given (no normalising), so that deprecated codes such as "in" or "iw" reach the lookup unchanged.
struct L10nLocale
{
    QString language;
    QString script;
    QString country;

    // "de", "pt_BR", "zh-Hant-TW", "sr_Latn"...: the first part is the language, a four-letter part the script,
    // the remaining part the country.
    static L10nLocale fromString(const QString &name);
    static L10nLocale fromQLocale(const QLocale &locale);
    // Language, script and country joined by "_".
    QString toString() const;
};

// The language code with a deprecated subtag of the IANA Language Subtag Registry replaced by its preferred value
// ("in" -> "id", "iw" -> "he", "ji" -> "yi", "jw" -> "jv", "mo" -> "ro", "drw" -> "prs", ...). Case-sensitive.
QString l10nNormalizeLanguage(const QString &language);

// The lookup's failure for a language without a catalogue.
class UnsupportedLocaleError : public std::runtime_error
{
public:
    explicit UnsupportedLocaleError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The catalogue languages the application offers, in lookup order.
QStringList l10nOfferedLanguageCodes();
// The same languages as the root view lists its supported locales: English first, then the others in order.
QStringList l10nAppSupportedLocales();

// A new catalogue for the locale's normalised language code; script and country play no part. Throws
// UnsupportedLocaleError for a language the application does not offer.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const L10nLocale &locale);

// For code without a view: the catalogue of the effective locale (the chosen language, else the system's),
// English when that language is not offered. Never throws.
std::unique_ptr<AppLocalizations> appLocalizations();

// The catalogue's localisation delegate, handed to the root view.
class AppLocalizationsDelegate
{
public:
    static const AppLocalizationsDelegate &instance();
    // True exactly when lookupAppLocalizations gives a catalogue for the locale.
    bool isSupported(const L10nLocale &locale) const;
    // lookupAppLocalizations of the locale, at once (no asynchronous step).
    std::unique_ptr<AppLocalizations> load(const L10nLocale &locale) const;
    bool shouldReload(const AppLocalizationsDelegate &old) const;
};

// The catalogue in force for the whole application: the language the user chose, else the system's, resolved
// against the offered languages with English as the fallback. Reached as CurrentLocalizations::instance()
// (AppScope); AppLocalizations::of() returns its catalogue.
class CurrentLocalizations : public QObject
{
    Q_OBJECT
public:
    CurrentLocalizations();
    ~CurrentLocalizations() override;

    static CurrentLocalizations &instance();

    // The language the user chose ("" follows the system).
    QString chosenLanguage() const { return m_chosen; }
    void setChosenLanguage(const QString &code);
    // The system locale used when nothing is chosen (tests set it).
    void setSystemLocale(const L10nLocale &locale);

    // The effective locale: the chosen language, else the system locale.
    L10nLocale effectiveLocale() const;
    const AppLocalizations &catalogue() const { return *m_catalogue; }

signals:
    // The catalogue was replaced because the resolved language changed.
    void languageChanged();

private:
    void resolve();
    void installToolkitTranslations(const QString &code);

    QString m_chosen;
    L10nLocale m_system;
    std::unique_ptr<AppLocalizations> m_catalogue;
    std::unique_ptr<QTranslator> m_toolkit;
};

// Registers the Velmora.L10n QML module (the AppLocalizations singleton). Call once before QML loads anything.
void registerL10nQml();
