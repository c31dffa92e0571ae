/*
 * Decides which language the program speaks and keeps the matching catalogue loaded. A chosen
 * language wins over the system's, deprecated codes are mapped to current ones, and a language
 * without a catalogue falls back to English. Changes to either input end in resolve(), which swaps
 * the catalogue, then the toolkit's translator, and only then signals. Lookups through
 * AppLocalizations::of() read that shared catalogue, while appLocalizations() and the delegate's
 * load() build separate ones that the caller owns.
 */
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "l10n/localizations.h"

#include "l10n/catalogue_data.h"

#include "core/state/app_scope.h"

#include <QHash>

extern void qml_register_types_Velmora_L10n();

namespace {

// Deprecated language subtags of the IANA Language Subtag Registry and their preferred values. Of all of them
// only "in" leads to a catalogue; the others name languages without one.
const QHash<QString, QString> &deprecatedLanguages()
{
    static const QHash<QString, QString> table = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
        {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
        {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "mn"},
        {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
        {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
        {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
        {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
        {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
        {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
        {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    return table;
}

QString failureMessage(const L10nLocale &locale)
{
    // Reports the code that was really searched for: "iw_IL" appears as "he_IL".
    L10nLocale shown = locale;
    shown.language = l10nNormalizeLanguage(locale.language);
    return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an "
                          "issue with the localizations generation tool. Please report it with a small sample that "
                          "reproduces it and the configuration of tools/l10n/gen_l10n.py.")
        .arg(shown.toString());
}

} // namespace

L10nLocale L10nLocale::fromString(const QString &name)
{
    L10nLocale locale;
    // Accepts both separators. The copy is needed because replace() works in place. An empty name
    // still yields one empty part, and so an empty language.
    const QStringList parts = QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    if (parts.isEmpty())
        return locale;
    locale.language = parts.at(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty())
            continue;
        // Four characters mean a script only while no script or country has been read.
        // "zh-Hant-TW" gives zh, Hant and TW, and "pt-BR" gives pt and BR with no script. Once the
        // country is set, further parts are dropped.
        if (part.size() == 4 && locale.script.isEmpty() && locale.country.isEmpty())
            locale.script = part;
        else if (locale.country.isEmpty())
            locale.country = part;
    }
    return locale;
}

L10nLocale L10nLocale::fromQLocale(const QLocale &locale)
{
    return fromString(locale.bcp47Name());
}

QString L10nLocale::toString() const
{
    QStringList parts{language};
    if (!script.isEmpty())
        parts << script;
    if (!country.isEmpty())
        parts << country;
    return parts.join(QLatin1Char('_'));
}

QString l10nNormalizeLanguage(const QString &language)
{
    // A code that is not in the table comes back unchanged.
    return deprecatedLanguages().value(language, language);
}

QStringList l10nAppSupportedLocales()
{
    QStringList codes = l10nOfferedLanguageCodes();
    // Removing before prepending puts English first and exactly once: de, en, fr becomes en, de,
    // fr.
    codes.removeAll(QStringLiteral("en"));
    codes.prepend(QStringLiteral("en"));
    return codes;
}

// Matches by language alone; script and country only show up in the error text. "in_ID" is
// searched as "id". Throws UnsupportedLocaleError when nothing matches, so callers test
// isSupported() or choose a fallback first.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const L10nLocale &locale)
{
    const QString code = l10nNormalizeLanguage(locale.language);
    for (const QString &offered : l10nOfferedLanguageCodes()) {
        // The result is dereferenced unchecked, which relies on every offered code having its
        // data.
        if (offered == code)
            return std::make_unique<AppLocalizations>(*l10nLanguageData(offered));
    }
    throw UnsupportedLocaleError(failureMessage(locale));
}

std::unique_ptr<AppLocalizations> appLocalizations()
{
    QString code = l10nNormalizeLanguage(CurrentLocalizations::instance().effectiveLocale().language);
    // Falling back before the lookup keeps an unsupported system language from ending in the
    // exception.
    if (!l10nOfferedLanguageCodes().contains(code))
        code = QStringLiteral("en");
    return lookupAppLocalizations(L10nLocale{code, {}, {}});
}

const AppLocalizationsDelegate &AppLocalizationsDelegate::instance()
{
    static const AppLocalizationsDelegate delegate;
    return delegate;
}

bool AppLocalizationsDelegate::isSupported(const L10nLocale &locale) const
{
    // Applies the same normalization and list as lookupAppLocalizations(), so a locale accepted
    // here is found by load().
    return l10nOfferedLanguageCodes().contains(l10nNormalizeLanguage(locale.language));
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const L10nLocale &locale) const
{
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate &) const
{
    // The delegate has no state, so one instance can never give other texts than another.
    return false;
}

CurrentLocalizations::CurrentLocalizations() : m_system(L10nLocale::fromQLocale(QLocale::system()))
{
    // Loads a catalogue before the instance is handed out.
    resolve();
}

CurrentLocalizations::~CurrentLocalizations() = default;

CurrentLocalizations &CurrentLocalizations::instance()
{
    return AppScope::instance().get<CurrentLocalizations>();
}

void CurrentLocalizations::setChosenLanguage(const QString &code)
{
    if (code == m_chosen)
        return;
    m_chosen = code;
    resolve();
}

// While a language is chosen, a new system locale is only remembered. resolve() arrives at the
// same code and returns early, and the locale takes effect once the choice is cleared.
void CurrentLocalizations::setSystemLocale(const L10nLocale &locale)
{
    m_system = locale;
    resolve();
}

L10nLocale CurrentLocalizations::effectiveLocale() const
{
    // An empty choice means following the system.
    return m_chosen.isEmpty() ? m_system : L10nLocale::fromString(m_chosen);
}

void CurrentLocalizations::resolve()
{
    // The view's own resolution: the effective language when a catalogue exists for it, else English.
    const L10nLocale effective = effectiveLocale();
    const L10nLocale resolved = AppLocalizationsDelegate::instance().isSupported(effective)
                                    ? effective
                                    : L10nLocale{QStringLiteral("en"), {}, {}};
    const QString code = l10nNormalizeLanguage(resolved.language);
    // Compares languages only, so going from de_DE to de_AT keeps the catalogue and sends no
    // signal.
    if (m_catalogue && m_catalogue->localeName() == code)
        return;
    m_catalogue = AppLocalizationsDelegate::instance().load(resolved);
    installToolkitTranslations(code);
    // Has to come last: slots read their texts again at once and must find the new catalogue and
    // translator in place.
    emit languageChanged();
}

void CurrentLocalizations::installToolkitTranslations(const QString &code)
{
    // The toolkit's own words (standard buttons such as Cancel) come from its catalogue in the same language.
    if (!QCoreApplication::instance())
        return;
    if (!m_toolkit)
        m_toolkit = std::make_unique<QTranslator>();
    // One translator object is reused for each language, so it is taken out before it is reloaded.
    // For English, or when no file such as qtbase_de can be loaded, it stays out and the toolkit
    // shows its built-in words.
    QCoreApplication::removeTranslator(m_toolkit.get());
    if (code != QLatin1String("en")
        && m_toolkit->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_toolkit.get());
}

const AppLocalizations &AppLocalizations::of()
{
    return CurrentLocalizations::instance().catalogue();
}

QString l10nFormatCurrent(quint32 key, const L10nArg *args, int count)
{
    return AppLocalizations::of().format(key, args, count);
}

void registerL10nQml()
{
    // Makes repeated calls harmless: the types are registered on the first one only.
    static bool done = false;
    if (done)
        return;
    done = true;
    qml_register_types_Velmora_L10n();
}
