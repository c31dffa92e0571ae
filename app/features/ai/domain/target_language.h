#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

class AppScope;

// The translation language code for a locale: its language code with legacy codes normalised ("in" -> "id",
// "iw" -> "he", "ji" -> "yi"), Chinese as "zh-CN" or "zh-TW" by script or territory; "en" when there is none.
QString googleTranslateCodeForLocale(const QLocale &locale);

// The one-time repair of a translation target that was seeded and never chosen. The translation area fills it;
// until then it repairs nothing.
class TargetLanguageRepair
{
public:
    virtual ~TargetLanguageRepair() = default;
    static TargetLanguageRepair &instance();
    static std::unique_ptr<TargetLanguageRepair> create(AppScope &);
    // The code written to row 1, or none when nothing was repaired.
    virtual QCoro::Task<std::optional<QString>> repairSeededTargetLang(std::optional<QLocale> chosen, QLocale platform);
};

// One language a chapter can be translated into: its code, English name and flag.
struct TranslationLanguage {
    QString code;
    QString name;
    QString flag;
};
// The languages offered as translation targets.
const QList<TranslationLanguage> &translationLanguageTable();
// "Auto-detect" for "auto"; for "<code>~google" / "<code>~device" the language's label, " · " and the engine
// ("Google Translate", "On-device"; another engine id unchanged); else the table's English name, or the code in
// capitals when the table lacks it.
QString translationLabelForCode(const QString &code);
// The table's flag for exactly that code; the globe for "auto", a code with an engine suffix or an unknown one.
QString translationFlagForCode(const QString &code);
