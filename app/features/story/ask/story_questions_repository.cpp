/*
 * Stores question rows per family key in one table, serves them as a watched list and turns the
 * stored citation text back into chapter indexes. Inserts and deletes run as transactions on the
 * database chosen at construction. Citations travel as compact JSON text: add() writes them, and
 * storyQuestionCited() decodes them by scanning the raw bytes again, because a parsed document no
 * longer tells how a number was spelled.
 */
#include "features/story/ask/story_questions_repository.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/story_questions_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

StoryQuestionsRepository::StoryQuestionsRepository(AppDatabase *db)
    : m_db(db ? *db : DatabaseService::instance().db())
{
}

QCoro::Task<> StoryQuestionsRepository::add(QString answer, QList<int> cited, QString familyKey, int horizonIdx,
                                            QString lang, QString question, QString quote)
{
    const QDateTime now = AppScope::instance().clock().now();
    QJsonArray citedJson;
    for (int c : cited)
        citedJson.append(c);
    const QString citedText = QString::fromUtf8(QJsonDocument(citedJson).toJson(QJsonDocument::Compact));
    auto writing = m_db.runInTransaction([=](SqlConnection &conn) {
        StoryQuestionsCompanion c =
            StoryQuestionsCompanion::insert(familyKey, lang, question, answer, qint64(horizonIdx), now);
        c.quote = Value<QString>(quote);
        c.citedJson = Value<QString>(citedText);
        conn.execute(StoryQuestionsTable().insert(c));
        // The trim runs after the insert so that the new row counts towards the limit: with 30
        // rows stored, the 31st goes in and the one sorted last goes out. The id decides between
        // rows with equal created_at.
        conn.execute(QStringLiteral("DELETE FROM story_questions WHERE family_key = ? AND id NOT IN "
                                    "(SELECT id FROM story_questions WHERE family_key = ? "
                                    "ORDER BY created_at DESC, id DESC LIMIT ?)"),
                     {sqlText(familyKey), sqlText(familyKey), sqlInt(kKeptPerFamily)});
    });
    co_await writing;
}

std::unique_ptr<QueryWatcher<QList<StoryQuestionLocal>>> StoryQuestionsRepository::watch(QString familyKey, QObject *parent)
{
    return m_db.watch<QList<StoryQuestionLocal>>(
        {QStringLiteral("story_questions")},
        [familyKey](SqlConnection &conn) {
            return conn.selectRows(StoryQuestionsTable(),
                                   QStringLiteral("SELECT * FROM story_questions WHERE family_key = ? "
                                                  "ORDER BY created_at ASC, id ASC"),
                                   {sqlText(familyKey)});
        },
        parent);
}

QCoro::Task<> StoryQuestionsRepository::clear(QString familyKey)
{
    auto writing = m_db.runInTransaction([familyKey](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM story_questions WHERE family_key = ?"), {sqlText(familyKey)});
    });
    co_await writing;
}

namespace {

// The top-level elements of a JSON array as written (the array is known to parse).
QList<QByteArray> arrayTokens(const QByteArray &json)
{
    // Depth 1 means directly inside the outer array, where a comma ends a token. Deeper brackets
    // and strings are copied whole, so [3,[4,5],"a,b"] gives 3, [4,5] and "a,b" with its quotes.
    QList<QByteArray> tokens;
    QByteArray current;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char ch : json) {
        if (inString) {
            current += ch;
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"')
            inString = true;
        if (ch == '[' || ch == '{') {
            if (++depth == 1)
                continue;
        } else if (ch == ']' || ch == '}') {
            if (--depth == 0)
                break;
        } else if (ch == ',' && depth == 1) {
            tokens.append(current.trimmed());
            current.clear();
            continue;
        }
        if (depth >= 1)
            current += ch;
    }
    // No comma follows the last element, so it is added here; an empty array leaves nothing to
    // add.
    if (!current.trimmed().isEmpty())
        tokens.append(current.trimmed());
    return tokens;
}

} // namespace

QList<int> storyQuestionCited(const StoryQuestionLocal &row)
{
    // JSON has one number type: only elements written as whole numbers (no fraction, no exponent) count.
    QList<int> cited;
    const QByteArray raw = row.citedJson.toUtf8();
    // The parse is the gate for arrayTokens(), which does no checking of its own: malformed text
    // or an object ends here with an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(raw);
    if (!doc.isArray())
        return cited;
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    for (const QByteArray &token : arrayTokens(raw)) {
        const QString text = QString::fromUtf8(token);
        // For [3, 4.0, 5e0, "6", 7] the result is 3 and 7, since the quoted 6 keeps its quotes. A
        // whole number too large for int, such as 3000000000, matches the pattern but fails
        // toInt() and is skipped.
        if (whole.match(text).hasMatch()) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok)
                cited.append(value);
        }
    }
    return cited;
}
