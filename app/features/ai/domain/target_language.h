#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

class AppScope;
class AppDatabase;
class PreferenceStore;

// One translation language: its code (the free web translator's codes: mostly ISO 639-1, "zh-cn"/"zh-tw",
// "mni-mtei", the older "iw" and "jw"), its English label (lists and prompts) and its flag.
struct TranslationLanguage {
    QString code;
    QString label;
    QString flag;
};
// The 133 translation languages, alphabetical by label.
const QList<TranslationLanguage> &translationLanguages();
// The same with "Auto-detect" ("auto") in front, for source-language pickers.
const QList<TranslationLanguage> &translationSourceLanguages();

// Language keys: a plain code (AI translation into it), "polish" (AI rewrite in its own language), or a code,
// "~" and a free engine's id ("google", "device").
// "Auto-detect" for "auto"; for "<code>~google" / "<code>~device" the language's label, " · " and the engine
// ("Google Translate", "On-device"; another engine id unchanged); else the table's label for exactly that code,
// or the key in capitals when the table lacks it.
QString translationLabelForCode(const QString &code);
// The table's flag for exactly that code; the globe for "auto", a code with an engine suffix or an unknown one.
QString translationFlagForCode(const QString &code);
// The code before the first "~", or the whole key.
QString baseLangOf(const QString &key);
// Everything after the first "~", or none.
std::optional<QString> basicEngineIdOf(const QString &key);
// "<code>~<engine>".
QString basicBodyLang(const QString &engineId, const QString &code);
bool isBasicBodyLang(const QString &key);

// The default target language of a locale: its language (legacy codes in their current form), "zh-tw" for
// Chinese in Taiwan, Hong Kong or Macao and "zh-cn" for other Chinese, the table's older forms (he → iw,
// jv → jw, nb/nn → no, fil → tl, in → id); "en" for a language the table lacks.
QString googleTranslateCodeForLocale(const QLocale &locale);

// The one-time repair of a translation target the database seeded as "vi" without the user choosing it. A scope
// service; tests make one over their own database and store.
class TargetLanguageRepair
{
public:
    static constexpr const char *kDoneKey = "translate_target_seed_repaired_v1";

    TargetLanguageRepair(AppDatabase *db, PreferenceStore *prefs) : m_db(db), m_prefs(prefs) {}
    virtual ~TargetLanguageRepair() = default;
    static TargetLanguageRepair &instance();
    static std::unique_ptr<TargetLanguageRepair> create(AppScope &);
    // Once per installation: the code written to row 1 of reader_prefs, or none when nothing was repaired.
    // Database failures reach the caller and leave the flag unset (the repair runs again at the next start).
    virtual QCoro::Task<std::optional<QString>> repairSeededTargetLang(std::optional<QLocale> chosen, QLocale platform);

private:
    AppDatabase *m_db;
    PreferenceStore *m_prefs;
};
