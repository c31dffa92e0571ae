/*
 * Chooses the language in which a novel's story texts are written and looked up. resolveStoryLang
 * asks novelReadsTranslated, which checks the novel's saved preferences first and stored
 * translations second, and picks between the two codes its caller supplies. storyUiLangCode yields
 * a code for the interface side of that choice.
 */
#include "features/story/data/story_lang.h"

#include "core/database/app_database.h"
#include "core/database/sql_connection.h"
#include "core/router/app_locale.h"
#include "features/ai/domain/novel_ai_settings.h"

#include "core/logging/log.h"

QString storyUiLangCode(std::optional<QLocale> locale)
{
    static const QStringList spoken = {QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("id"),
                                       QStringLiteral("th"), QStringLiteral("es"), QStringLiteral("pt"),
                                       QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("ru"),
                                       QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh")};
    const QLocale used = locale ? *locale : QLocale(effectiveAppLocale());
    // Only the language survives; script and territory are dropped. A Brazilian Portuguese locale
    // gives "pt", and every Chinese locale ends as "zh-cn" below.
    QString code = QLocale::languageToCode(used.language()).toLower();
    if (code == QStringLiteral("iw"))
        code = QStringLiteral("he");
    if (!spoken.contains(code))
        return QStringLiteral("en");
    return code == QStringLiteral("zh") ? QStringLiteral("zh-cn") : code;
}

QCoro::Task<bool> novelReadsTranslated(AppDatabase &db, QString novelKey, QString targetLang)
{
    auto readingPrefs = db.select(QStringLiteral("SELECT text_mode, auto_translate FROM novel_ai_prefs WHERE "
                                                 "novel_key = ? LIMIT 1"),
                                  {sqlText(novelKey)});
    const QList<SqlRow> prefs = co_await readingPrefs;
    if (!prefs.isEmpty()) {
        const SqlValue &mode = prefs.first().values().at(0);
        // Polish mode settles the answer before auto-translate or stored translations are looked
        // at, since polished text stays out of the target language even when old translations
        // exist.
        if (!isSqlNull(mode) && aiTextModeFromName(sqlValueText(mode)) == AiTextMode::polish)
            co_return false;
        const SqlValue &autoTranslate = prefs.first().values().at(1);
        if (!isSqlNull(autoTranslate) && sqlValueText(autoTranslate).toLongLong() != 0)
            co_return true;
    }
    // Reached when there is no preference row or auto-translate is off or unset, so one stored
    // chapter is enough to count. For target "vi" it accepts vi, vi~google and vi~device.
    auto readingRows = db.select(QStringLiteral("SELECT 1 FROM ai_chapter_artifacts WHERE novel_key = ? AND kind = "
                                                "'translation' AND chapter_idx > -1 AND lang IN (?, ?, ?) LIMIT 1"),
                                 {sqlText(novelKey), sqlText(targetLang), sqlText(targetLang + QStringLiteral("~google")),
                                  sqlText(targetLang + QStringLiteral("~device"))});
    const QList<SqlRow> rows = co_await readingRows;
    co_return !rows.isEmpty();
}

QCoro::Task<QString> resolveStoryLang(AppDatabase &db, QString novelKey, QString targetLang, QString uiLang)
{
    // A failure inside the look-up surfaces at the co_await, so the try must enclose it for the
    // fallback to work.
    try {
        auto asking = novelReadsTranslated(db, novelKey, targetLang);
        const bool translated = co_await asking;
        co_return translated ? targetLang : uiLang;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("StoryLang"), novelKey + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return targetLang;
    }
}
