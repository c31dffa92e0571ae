/*
 * Holds the table of translation languages and works with the keys built on its codes. A key is a
 * plain code such as "fr", or a code and an engine joined by a tilde, such as "fr~google"; small
 * helpers build it and take it apart, and the label and flag lookups turn it into display text. A
 * locale is mapped to a code of this table, with English as the fallback. TargetLanguageRepair
 * uses that mapping to replace a stored Vietnamese target once, when neither the locales nor
 * stored chapter results point to its use.
 */
#include "features/ai/domain/target_language.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/state/app_scope.h"

#include <QHash>

// The codes are the ones googleTranslateCodeForLocale may return, in lower case and partly in
// older forms: "iw" for Hebrew, "jw" for Javanese, "tl" for Filipino. Lookups compare them
// exactly, so a changed code also needs its counterpart in that method changed. Rows are sorted by
// label, and callers get them in this order.
const QList<TranslationLanguage> &translationLanguages()
{
    static const QList<TranslationLanguage> table = {
        {QStringLiteral("af"), QStringLiteral("Afrikaans"), QStringLiteral("🇿🇦")},
        {QStringLiteral("sq"), QStringLiteral("Albanian"), QStringLiteral("🇦🇱")},
        {QStringLiteral("am"), QStringLiteral("Amharic"), QStringLiteral("🇪🇹")},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("🇸🇦")},
        {QStringLiteral("hy"), QStringLiteral("Armenian"), QStringLiteral("🇦🇲")},
        {QStringLiteral("as"), QStringLiteral("Assamese"), QStringLiteral("🇮🇳")},
        {QStringLiteral("ay"), QStringLiteral("Aymara"), QStringLiteral("🇧🇴")},
        {QStringLiteral("az"), QStringLiteral("Azerbaijani"), QStringLiteral("🇦🇿")},
        {QStringLiteral("bm"), QStringLiteral("Bambara"), QStringLiteral("🇲🇱")},
        {QStringLiteral("eu"), QStringLiteral("Basque"), QStringLiteral("🇪🇸")},
        {QStringLiteral("be"), QStringLiteral("Belarusian"), QStringLiteral("🇧🇾")},
        {QStringLiteral("bn"), QStringLiteral("Bengali"), QStringLiteral("🇧🇩")},
        {QStringLiteral("bho"), QStringLiteral("Bhojpuri"), QStringLiteral("🇮🇳")},
        {QStringLiteral("bs"), QStringLiteral("Bosnian"), QStringLiteral("🇧🇦")},
        {QStringLiteral("bg"), QStringLiteral("Bulgarian"), QStringLiteral("🇧🇬")},
        {QStringLiteral("ca"), QStringLiteral("Catalan"), QStringLiteral("🇪🇸")},
        {QStringLiteral("ceb"), QStringLiteral("Cebuano"), QStringLiteral("🇵🇭")},
        {QStringLiteral("ny"), QStringLiteral("Chichewa"), QStringLiteral("🇲🇼")},
        {QStringLiteral("zh-cn"), QStringLiteral("Chinese (Simplified)"), QStringLiteral("🇨🇳")},
        {QStringLiteral("zh-tw"), QStringLiteral("Chinese (Traditional)"), QStringLiteral("🇹🇼")},
        {QStringLiteral("co"), QStringLiteral("Corsican"), QStringLiteral("🇫🇷")},
        {QStringLiteral("hr"), QStringLiteral("Croatian"), QStringLiteral("🇭🇷")},
        {QStringLiteral("cs"), QStringLiteral("Czech"), QStringLiteral("🇨🇿")},
        {QStringLiteral("da"), QStringLiteral("Danish"), QStringLiteral("🇩🇰")},
        {QStringLiteral("dv"), QStringLiteral("Dhivehi"), QStringLiteral("🇲🇻")},
        {QStringLiteral("doi"), QStringLiteral("Dogri"), QStringLiteral("🇮🇳")},
        {QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("🇳🇱")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇬🇧")},
        {QStringLiteral("eo"), QStringLiteral("Esperanto"), QStringLiteral("🌐")},
        {QStringLiteral("et"), QStringLiteral("Estonian"), QStringLiteral("🇪🇪")},
        {QStringLiteral("ee"), QStringLiteral("Ewe"), QStringLiteral("🇬🇭")},
        {QStringLiteral("tl"), QStringLiteral("Filipino"), QStringLiteral("🇵🇭")},
        {QStringLiteral("fi"), QStringLiteral("Finnish"), QStringLiteral("🇫🇮")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("🇫🇷")},
        {QStringLiteral("fy"), QStringLiteral("Frisian"), QStringLiteral("🇳🇱")},
        {QStringLiteral("gl"), QStringLiteral("Galician"), QStringLiteral("🇪🇸")},
        {QStringLiteral("ka"), QStringLiteral("Georgian"), QStringLiteral("🇬🇪")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("🇩🇪")},
        {QStringLiteral("el"), QStringLiteral("Greek"), QStringLiteral("🇬🇷")},
        {QStringLiteral("gn"), QStringLiteral("Guarani"), QStringLiteral("🇵🇾")},
        {QStringLiteral("gu"), QStringLiteral("Gujarati"), QStringLiteral("🇮🇳")},
        {QStringLiteral("ht"), QStringLiteral("Haitian Creole"), QStringLiteral("🇭🇹")},
        {QStringLiteral("ha"), QStringLiteral("Hausa"), QStringLiteral("🇳🇬")},
        {QStringLiteral("haw"), QStringLiteral("Hawaiian"), QStringLiteral("🇺🇸")},
        {QStringLiteral("iw"), QStringLiteral("Hebrew"), QStringLiteral("🇮🇱")},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("🇮🇳")},
        {QStringLiteral("hmn"), QStringLiteral("Hmong"), QStringLiteral("🌐")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian"), QStringLiteral("🇭🇺")},
        {QStringLiteral("is"), QStringLiteral("Icelandic"), QStringLiteral("🇮🇸")},
        {QStringLiteral("ig"), QStringLiteral("Igbo"), QStringLiteral("🇳🇬")},
        {QStringLiteral("ilo"), QStringLiteral("Ilocano"), QStringLiteral("🇵🇭")},
        {QStringLiteral("id"), QStringLiteral("Indonesian"), QStringLiteral("🇮🇩")},
        {QStringLiteral("ga"), QStringLiteral("Irish"), QStringLiteral("🇮🇪")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("🇮🇹")},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("🇯🇵")},
        {QStringLiteral("jw"), QStringLiteral("Javanese"), QStringLiteral("🇮🇩")},
        {QStringLiteral("kn"), QStringLiteral("Kannada"), QStringLiteral("🇮🇳")},
        {QStringLiteral("kk"), QStringLiteral("Kazakh"), QStringLiteral("🇰🇿")},
        {QStringLiteral("km"), QStringLiteral("Khmer"), QStringLiteral("🇰🇭")},
        {QStringLiteral("rw"), QStringLiteral("Kinyarwanda"), QStringLiteral("🇷🇼")},
        {QStringLiteral("gom"), QStringLiteral("Konkani"), QStringLiteral("🇮🇳")},
        {QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("🇰🇷")},
        {QStringLiteral("kri"), QStringLiteral("Krio"), QStringLiteral("🇸🇱")},
        {QStringLiteral("ku"), QStringLiteral("Kurdish (Kurmanji)"), QStringLiteral("🇮🇶")},
        {QStringLiteral("ckb"), QStringLiteral("Kurdish (Sorani)"), QStringLiteral("🇮🇶")},
        {QStringLiteral("ky"), QStringLiteral("Kyrgyz"), QStringLiteral("🇰🇬")},
        {QStringLiteral("lo"), QStringLiteral("Lao"), QStringLiteral("🇱🇦")},
        {QStringLiteral("la"), QStringLiteral("Latin"), QStringLiteral("🇻🇦")},
        {QStringLiteral("lv"), QStringLiteral("Latvian"), QStringLiteral("🇱🇻")},
        {QStringLiteral("ln"), QStringLiteral("Lingala"), QStringLiteral("🇨🇩")},
        {QStringLiteral("lt"), QStringLiteral("Lithuanian"), QStringLiteral("🇱🇹")},
        {QStringLiteral("lg"), QStringLiteral("Luganda"), QStringLiteral("🇺🇬")},
        {QStringLiteral("lb"), QStringLiteral("Luxembourgish"), QStringLiteral("🇱🇺")},
        {QStringLiteral("mk"), QStringLiteral("Macedonian"), QStringLiteral("🇲🇰")},
        {QStringLiteral("mai"), QStringLiteral("Maithili"), QStringLiteral("🇮🇳")},
        {QStringLiteral("mg"), QStringLiteral("Malagasy"), QStringLiteral("🇲🇬")},
        {QStringLiteral("ms"), QStringLiteral("Malay"), QStringLiteral("🇲🇾")},
        {QStringLiteral("ml"), QStringLiteral("Malayalam"), QStringLiteral("🇮🇳")},
        {QStringLiteral("mt"), QStringLiteral("Maltese"), QStringLiteral("🇲🇹")},
        {QStringLiteral("mi"), QStringLiteral("Maori"), QStringLiteral("🇳🇿")},
        {QStringLiteral("mr"), QStringLiteral("Marathi"), QStringLiteral("🇮🇳")},
        {QStringLiteral("mni-mtei"), QStringLiteral("Meiteilon (Manipuri)"), QStringLiteral("🇮🇳")},
        {QStringLiteral("lus"), QStringLiteral("Mizo"), QStringLiteral("🇮🇳")},
        {QStringLiteral("mn"), QStringLiteral("Mongolian"), QStringLiteral("🇲🇳")},
        {QStringLiteral("my"), QStringLiteral("Myanmar (Burmese)"), QStringLiteral("🇲🇲")},
        {QStringLiteral("ne"), QStringLiteral("Nepali"), QStringLiteral("🇳🇵")},
        {QStringLiteral("no"), QStringLiteral("Norwegian"), QStringLiteral("🇳🇴")},
        {QStringLiteral("or"), QStringLiteral("Odia (Oriya)"), QStringLiteral("🇮🇳")},
        {QStringLiteral("om"), QStringLiteral("Oromo"), QStringLiteral("🇪🇹")},
        {QStringLiteral("ps"), QStringLiteral("Pashto"), QStringLiteral("🇦🇫")},
        {QStringLiteral("fa"), QStringLiteral("Persian"), QStringLiteral("🇮🇷")},
        {QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral("🇵🇱")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("🇵🇹")},
        {QStringLiteral("pa"), QStringLiteral("Punjabi"), QStringLiteral("🇮🇳")},
        {QStringLiteral("qu"), QStringLiteral("Quechua"), QStringLiteral("🇵🇪")},
        {QStringLiteral("ro"), QStringLiteral("Romanian"), QStringLiteral("🇷🇴")},
        {QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("🇷🇺")},
        {QStringLiteral("sm"), QStringLiteral("Samoan"), QStringLiteral("🇼🇸")},
        {QStringLiteral("sa"), QStringLiteral("Sanskrit"), QStringLiteral("🇮🇳")},
        {QStringLiteral("gd"), QStringLiteral("Scots Gaelic"), QStringLiteral("🇬🇧")},
        {QStringLiteral("nso"), QStringLiteral("Sepedi"), QStringLiteral("🇿🇦")},
        {QStringLiteral("sr"), QStringLiteral("Serbian"), QStringLiteral("🇷🇸")},
        {QStringLiteral("st"), QStringLiteral("Sesotho"), QStringLiteral("🇱🇸")},
        {QStringLiteral("sn"), QStringLiteral("Shona"), QStringLiteral("🇿🇼")},
        {QStringLiteral("sd"), QStringLiteral("Sindhi"), QStringLiteral("🇵🇰")},
        {QStringLiteral("si"), QStringLiteral("Sinhala"), QStringLiteral("🇱🇰")},
        {QStringLiteral("sk"), QStringLiteral("Slovak"), QStringLiteral("🇸🇰")},
        {QStringLiteral("sl"), QStringLiteral("Slovenian"), QStringLiteral("🇸🇮")},
        {QStringLiteral("so"), QStringLiteral("Somali"), QStringLiteral("🇸🇴")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("🇪🇸")},
        {QStringLiteral("su"), QStringLiteral("Sundanese"), QStringLiteral("🇮🇩")},
        {QStringLiteral("sw"), QStringLiteral("Swahili"), QStringLiteral("🇰🇪")},
        {QStringLiteral("sv"), QStringLiteral("Swedish"), QStringLiteral("🇸🇪")},
        {QStringLiteral("tg"), QStringLiteral("Tajik"), QStringLiteral("🇹🇯")},
        {QStringLiteral("ta"), QStringLiteral("Tamil"), QStringLiteral("🇮🇳")},
        {QStringLiteral("tt"), QStringLiteral("Tatar"), QStringLiteral("🇷🇺")},
        {QStringLiteral("te"), QStringLiteral("Telugu"), QStringLiteral("🇮🇳")},
        {QStringLiteral("th"), QStringLiteral("Thai"), QStringLiteral("🇹🇭")},
        {QStringLiteral("ti"), QStringLiteral("Tigrinya"), QStringLiteral("🇪🇷")},
        {QStringLiteral("ts"), QStringLiteral("Tsonga"), QStringLiteral("🇿🇦")},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("🇹🇷")},
        {QStringLiteral("tk"), QStringLiteral("Turkmen"), QStringLiteral("🇹🇲")},
        {QStringLiteral("ak"), QStringLiteral("Twi"), QStringLiteral("🇬🇭")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral("🇺🇦")},
        {QStringLiteral("ur"), QStringLiteral("Urdu"), QStringLiteral("🇵🇰")},
        {QStringLiteral("ug"), QStringLiteral("Uyghur"), QStringLiteral("🇨🇳")},
        {QStringLiteral("uz"), QStringLiteral("Uzbek"), QStringLiteral("🇺🇿")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese"), QStringLiteral("🇻🇳")},
        {QStringLiteral("cy"), QStringLiteral("Welsh"), QStringLiteral("🇬🇧")},
        {QStringLiteral("xh"), QStringLiteral("Xhosa"), QStringLiteral("🇿🇦")},
        {QStringLiteral("yi"), QStringLiteral("Yiddish"), QStringLiteral("🇮🇱")},
        {QStringLiteral("yo"), QStringLiteral("Yoruba"), QStringLiteral("🇳🇬")},
        {QStringLiteral("zu"), QStringLiteral("Zulu"), QStringLiteral("🇿🇦")},
    };
    return table;
}

namespace {

// Stands in wherever no flag fits: for automatic detection and for codes outside the table.
const QString kGlobe = QStringLiteral("\U0001F310");

// Finds a table row by its exact code, or gives null. The pointer leads into the static table,
// which is not changed after it is built, so it may be kept and must not be deleted.
const TranslationLanguage *translationEntry(const QString &code)
{
    // Built on the first lookup and kept from then on. It stores positions instead of copies of
    // the rows, which holds as long as the table stays constant.
    static const QHash<QString, qsizetype> byCode = [] {
        QHash<QString, qsizetype> out;
        const QList<TranslationLanguage> &table = translationLanguages();
        for (qsizetype i = 0; i < table.size(); ++i)
            out.insert(table.at(i).code, i);
        return out;
    }();
    const auto it = byCode.constFind(code);
    return it == byCode.cend() ? nullptr : &translationLanguages().at(*it);
}

// The locale's language code in its current form (Qt already reports "id", "he", "yi", "jv" for the legacy
// subtags), lower-cased.
QString languageCodeOf(const QLocale &locale)
{
    // These two values name no real language. The empty result matches no table code, so such a
    // locale ends up as English in googleTranslateCodeForLocale and does not count as Vietnamese
    // in the repair.
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C)
        return QString();
    return QLocale::languageToCode(locale.language()).toLower();
}

} // namespace

// The choices for a source language: automatic detection first, then the table in its own order.
// "auto" is left out of the table itself, so it is not offered as a target and needs its own case
// in the label and flag lookups.
const QList<TranslationLanguage> &translationSourceLanguages()
{
    static const QList<TranslationLanguage> list = [] {
        QList<TranslationLanguage> out{{QStringLiteral("auto"), QStringLiteral("Auto-detect"), kGlobe}};
        out.append(translationLanguages());
        return out;
    }();
    return list;
}

QString translationLabelForCode(const QString &code)
{
    if (code == QLatin1String("auto"))
        return QStringLiteral("Auto-detect");
    // A key with an engine is labelled in two parts: "fr~google" gives "French · Google
    // Translate". The base before the first tilde contains no further tilde, so the call to itself
    // goes one level deep. An engine id other than the two known ones is shown as it is.
    if (const std::optional<QString> engine = basicEngineIdOf(code)) {
        const QString engineLabel = *engine == QLatin1String("google") ? QStringLiteral("Google Translate")
            : *engine == QLatin1String("device")                       ? QStringLiteral("On-device")
                                                                       : *engine;
        return translationLabelForCode(baseLangOf(code)) + QStringLiteral(" · ") + engineLabel;
    }
    const TranslationLanguage *entry = translationEntry(code);
    // A code outside the table is still shown, in capitals: "xx" gives "XX".
    return entry ? entry->label : code.toUpper();
}

// The key is looked up whole, without removing an engine: "fr" gives the French flag, while
// "fr~google" gives the globe unless the caller passes it through baseLangOf first.
QString translationFlagForCode(const QString &code)
{
    const TranslationLanguage *entry = code == QLatin1String("auto") ? nullptr : translationEntry(code);
    return entry ? entry->flag : kGlobe;
}

// Cuts at the first tilde, the same place basicEngineIdOf reads from, so the two halves of a key
// fit together: "zh-tw~google" gives "zh-tw" here and "google" there. A key without a tilde comes
// back unchanged.
QString baseLangOf(const QString &key)
{
    const qsizetype tilde = key.indexOf(QLatin1Char('~'));
    return tilde < 0 ? key : key.left(tilde);
}

// No value means the key has no engine part. A key ending in the tilde gives an empty id, which
// still counts as present, so test the optional and not the text.
std::optional<QString> basicEngineIdOf(const QString &key)
{
    const qsizetype tilde = key.indexOf(QLatin1Char('~'));
    if (tilde < 0)
        return std::nullopt;
    return key.mid(tilde + 1);
}

// The engine comes first in the parameters but last in the key: "google" and "fr" give
// "fr~google". Both are strings, so swapped arguments compile without complaint. Neither part is
// checked here, and a tilde within the code would make baseLangOf cut too early.
QString basicBodyLang(const QString &engineId, const QString &code)
{
    return code + QLatin1Char('~') + engineId;
}

// The tilde alone decides, which works because no code in the table contains one. The engine id is
// not checked against the known ones.
bool isBasicBodyLang(const QString &key)
{
    return key.contains(QLatin1Char('~'));
}

QString googleTranslateCodeForLocale(const QLocale &locale)
{
    const QString language = languageCodeOf(locale);
    // The table has no plain "zh", so Chinese needs a choice between its two scripts, and the
    // territory makes it: Taiwan, Hong Kong and Macao give "zh-tw". Others, such as Singapore, and
    // a locale without a territory give "zh-cn".
    if (language == QLatin1String("zh")) {
        const QString country = locale.territory() == QLocale::AnyTerritory
            ? QString()
            : QLocale::territoryToCode(locale.territory()).toLower();
        const bool traditional = country == QLatin1String("tw") || country == QLatin1String("hk")
            || country == QLatin1String("mo");
        return traditional ? QStringLiteral("zh-tw") : QStringLiteral("zh-cn");
    }
    // Bridges the codes Qt reports and those of the table. Both written forms of Norwegian, "nb"
    // and "nn", share the single entry "no".
    static const QHash<QString, QString> older = {
        {QStringLiteral("he"), QStringLiteral("iw")},  {QStringLiteral("jv"), QStringLiteral("jw")},
        {QStringLiteral("nb"), QStringLiteral("no")},  {QStringLiteral("nn"), QStringLiteral("no")},
        {QStringLiteral("fil"), QStringLiteral("tl")}, {QStringLiteral("in"), QStringLiteral("id")},
    };
    // A language without an older form maps to itself. The table then has the last word: "nb"
    // becomes "no" and is found, "de" stays and is found, while "br" has no entry and gives "en".
    // The result is therefore a code the table holds.
    const QString mapped = older.value(language, language);
    return translationEntry(mapped) ? mapped : QStringLiteral("en");
}

TargetLanguageRepair &TargetLanguageRepair::instance()
{
    return AppScope::instance().get<TargetLanguageRepair>();
}

// The repair receives a plain pointer to the scope's preferences and does not own them, so they
// have to outlive it.
std::unique_ptr<TargetLanguageRepair> TargetLanguageRepair::create(AppScope &scope)
{
    // The database is looked up when the repair runs: the scope may make this before the database opened.
    return std::make_unique<TargetLanguageRepair>(nullptr, &scope.prefs());
}

// Returns the new code when the stored target was changed, and no value when it was left alone or
// the repair had already run. `chosen` is the language picked in the app, if there is one, and
// `platform` that of the system; the first takes precedence for the new code.
QCoro::Task<std::optional<QString>> TargetLanguageRepair::repairSeededTargetLang(std::optional<QLocale> chosen,
                                                                                 QLocale platform)
{
    PreferenceStore &prefs = *m_prefs;
    const QString doneKey = QString::fromLatin1(kDoneKey);
    // An unset flag counts as not done. This check comes before the database is touched, so later
    // starts cost one preference read.
    if (prefs.getBool(doneKey).value_or(false))
        co_return std::nullopt;
    // A database given at construction is used first; the null passed by create leads to the one
    // of the service, which must be open by now.
    AppDatabase &db = m_db ? *m_db : DatabaseService::instance().db();
    const QString code = googleTranslateCodeForLocale(chosen.value_or(platform));
    // One sign of Vietnamese is enough to leave the row alone. With a Vietnamese system and
    // English chosen in the app, `code` is "en", yet the stored "vi" may be wanted and stays.
    const bool vietnameseUser = languageCodeOf(platform) == QLatin1String("vi")
        || (chosen && languageCodeOf(*chosen) == QLatin1String("vi")) || code == QLatin1String("vi");
    // One job: the row, the artefact check and the update see the same database state.
    auto repairing = db.runInTransaction([code, vietnameseUser](SqlConnection &conn) -> std::optional<QString> {
        const QList<SqlRow> rows =
            conn.select(QStringLiteral("SELECT translate_target_lang FROM reader_prefs WHERE id = 1"));
        // The emptiness test has to come first, since reading the first row of an empty result is
        // not allowed. A missing row, another target or a Vietnamese user ends the job with
        // nothing written.
        if (rows.isEmpty() || sqlValueText(rows.first().values().at(0)) != QLatin1String("vi") || vietnameseUser)
            return std::nullopt;
        // Chapter results stored under "vi" show that the target has been in use, whatever the
        // locales say. One row is enough to decide, hence the limit.
        if (!conn.select(QStringLiteral("SELECT 1 FROM ai_chapter_artifacts WHERE lang = 'vi' LIMIT 1")).isEmpty())
            return std::nullopt;
        // The new code is bound as a parameter. It cannot be "vi" at this point, because that
        // value sets `vietnameseUser` and has already ended the job.
        conn.execute(QStringLiteral("UPDATE reader_prefs SET translate_target_lang = ? WHERE id = 1"), {sqlText(code)});
        return code;
    });
    const std::optional<QString> repaired = co_await repairing;
    // Set after the transaction has completed, and also when it changed nothing, so a later return
    // to "vi" by the user is not undone. If the transaction throws, this line is not reached and
    // the next run tries again.
    prefs.setBool(doneKey, true);
    co_return repaired;
}
