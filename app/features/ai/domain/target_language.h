#pragma once

#include <QCoro/QCoroTask>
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
