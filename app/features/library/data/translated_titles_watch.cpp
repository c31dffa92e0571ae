#include "features/library/data/translated_titles_watch.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/sql_reads.h"

namespace {
std::optional<bool> boolOf(const SqlValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i != 0;
    return std::nullopt;
}
} // namespace

QList<TranslatedTitleRow> sqlTranslatedTitleRows(SqlConnection &conn, const QString &lang)
{
    QList<TranslatedTitleRow> rows;
    SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
        "SELECT a.novel_key, a.content_text, a.source_hash, n.title, n.custom_title, p.translate_metadata, p.auto_translate "
        "FROM ai_chapter_artifacts a JOIN novels n ON n.novel_key = a.novel_key "
        "JOIN novel_ai_prefs p ON p.novel_key = a.novel_key "
        "WHERE a.kind = 'novel_title' AND a.chapter_idx = -1 AND a.lang = ? ORDER BY a.id"));
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({sqlText(lang)});
    while (statement.step()) {
        TranslatedTitleRow row;
        row.novelKey = sqlTextOf(statement.column(0));
        row.translation = sqlTextOf(statement.column(1));
        row.sourceHash = sqlTextOf(statement.column(2));
        row.sourceTitle = sqlTextOf(statement.column(3));
        const SqlValue custom = statement.column(4);
        if (std::holds_alternative<QString>(custom))
            row.customTitle = std::get<QString>(custom);
        row.translateMetadata = boolOf(statement.column(5));
        row.autoTranslate = boolOf(statement.column(6)).value_or(false);
        rows.append(row);
    }
    return rows;
}

TranslatedNovelTitles::TranslatedNovelTitles(AppDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    readLanguage();
}

TranslatedNovelTitles::~TranslatedNovelTitles() = default;

void TranslatedNovelTitles::readLanguage()
{
    auto watch = m_db.watch<QString>({QStringLiteral("reader_prefs")}, [](SqlConnection &conn) {
        return sqlTextOf(conn.selectValue(QStringLiteral("SELECT translate_target_lang FROM reader_prefs WHERE id = 1")));
    });
    auto *raw = watch.get();
    connect(raw, &QueryWatcherBase::updated, this, [this, raw] {
        const QString lang = raw->value();
        if (m_langKnown && lang == m_lang)
            return;
        m_langKnown = true;
        m_lang = lang;
        watchLanguage(lang);
    });
    m_langWatch = std::move(watch);
}

void TranslatedNovelTitles::watchLanguage(const QString &lang)
{
    auto watch = m_db.watch<QHash<QString, QString>>(
        {QStringLiteral("ai_chapter_artifacts"), QStringLiteral("novels"), QStringLiteral("novel_ai_prefs")},
        [lang](SqlConnection &conn) { return translatedTitleMap(sqlTranslatedTitleRows(conn, lang)); });
    auto *raw = watch.get();
    connect(raw, &QueryWatcherBase::updated, this, [this, raw] {
        m_error.clear();
        const bool differs = !m_hasValue || raw->value() != m_titles;
        m_titles = raw->value();
        m_hasValue = true;
        if (differs)
            emit changed();
    });
    connect(raw, &QueryWatcherBase::failed, this, [this](const QString &error) {
        m_error = error;
        emit changed();
    });
    m_rowsWatch = std::move(watch);
}
