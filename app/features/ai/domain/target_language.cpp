#include "features/ai/domain/target_language.h"

#include "core/state/app_scope.h"

QString googleTranslateCodeForLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C)
        return QStringLiteral("en");
    if (locale.language() == QLocale::Chinese) {
        const bool traditional = locale.script() == QLocale::TraditionalHanScript
            || locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
            || locale.territory() == QLocale::Macao;
        return traditional ? QStringLiteral("zh-TW") : QStringLiteral("zh-CN");
    }
    QString code = locale.name().section(QLatin1Char('_'), 0, 0);
    if (code == QLatin1String("in"))
        code = QStringLiteral("id");
    else if (code == QLatin1String("iw"))
        code = QStringLiteral("he");
    else if (code == QLatin1String("ji"))
        code = QStringLiteral("yi");
    return code.isEmpty() ? QStringLiteral("en") : code;
}

TargetLanguageRepair &TargetLanguageRepair::instance()
{
    return AppScope::instance().get<TargetLanguageRepair>();
}

std::unique_ptr<TargetLanguageRepair> TargetLanguageRepair::create(AppScope &)
{
    return std::make_unique<TargetLanguageRepair>();
}

QCoro::Task<std::optional<QString>> TargetLanguageRepair::repairSeededTargetLang(std::optional<QLocale>, QLocale)
{
    co_return std::nullopt;
}
