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

const QList<TranslationLanguage> &translationLanguageTable()
{
    static const QList<TranslationLanguage> table = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇬🇧")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese"), QStringLiteral("🇻🇳")},
        {QStringLiteral("id"), QStringLiteral("Indonesian"), QStringLiteral("🇮🇩")},
        {QStringLiteral("th"), QStringLiteral("Thai"), QStringLiteral("🇹🇭")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("🇪🇸")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("🇧🇷")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("🇫🇷")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("🇩🇪")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("🇮🇹")},
        {QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("🇳🇱")},
        {QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral("🇵🇱")},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("🇹🇷")},
        {QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("🇷🇺")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral("🇺🇦")},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("🇸🇦")},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("🇮🇳")},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("🇯🇵")},
        {QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("🇰🇷")},
        {QStringLiteral("zh-CN"), QStringLiteral("Chinese (Simplified)"), QStringLiteral("🇨🇳")},
        {QStringLiteral("zh-TW"), QStringLiteral("Chinese (Traditional)"), QStringLiteral("🇹🇼")},
    };
    return table;
}

namespace {

const TranslationLanguage *translationEntry(const QString &code)
{
    for (const TranslationLanguage &entry : translationLanguageTable())
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

QString translationLabelForCode(const QString &code)
{
    if (code == QLatin1String("auto"))
        return QStringLiteral("Auto-detect");
    const qsizetype tilde = code.indexOf(QLatin1Char('~'));
    if (tilde >= 0) {
        const QString engine = code.mid(tilde + 1);
        const QString engineLabel = engine == QLatin1String("google") ? QStringLiteral("Google Translate")
            : engine == QLatin1String("device")                       ? QStringLiteral("On-device")
                                                                      : engine;
        return translationLabelForCode(code.left(tilde)) + QStringLiteral(" · ") + engineLabel;
    }
    const TranslationLanguage *entry = translationEntry(code);
    return entry ? entry->name : code.toUpper();
}

QString translationFlagForCode(const QString &code)
{
    const TranslationLanguage *entry = code == QLatin1String("auto") ? nullptr : translationEntry(code);
    return entry ? entry->flag : QStringLiteral("🌐");
}
