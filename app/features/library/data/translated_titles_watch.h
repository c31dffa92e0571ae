#pragma once

#include "features/library/domain/translated_titles.h"

#include <QObject>
#include <memory>

class AppDatabase;
class SqlConnection;
class QueryWatcherBase;

QList<TranslatedTitleRow> sqlTranslatedTitleRows(SqlConnection &conn, const QString &lang);
QList<TranslatedChapterTitleRow> sqlTranslatedChapterTitleRows(SqlConnection &conn, const QString &novelKey,
                                                               const QString &lang);

// What a watch of stored title translations has: the reader's target language, followed, and the watch of
// the rows for it, made again for each language (`watchLanguage`). Its value keeps the last one while a query
// fails.
class TranslatedTitlesWatch : public QObject
{
    Q_OBJECT
public:
    ~TranslatedTitlesWatch() override;

    bool hasValue() const { return m_hasValue; }
    QString error() const { return m_error; }
    QString language() const { return m_lang; }

signals:
    void changed();

protected:
    explicit TranslatedTitlesWatch(AppDatabase &db, QObject *parent = nullptr);
    // From now on: `watchLanguage` with the first language and with each change of it.
    void followLanguage();
    virtual void watchLanguage(const QString &lang) = 0;

    AppDatabase &m_db;
    QString m_lang;
    std::unique_ptr<QueryWatcherBase> m_langWatch;
    std::unique_ptr<QueryWatcherBase> m_rowsWatch;
    bool m_hasValue = false;
    QString m_error;
};

// The translated titles of the library for the reader's target language, kept current while it lives.
class TranslatedNovelTitles : public TranslatedTitlesWatch
{
    Q_OBJECT
public:
    explicit TranslatedNovelTitles(AppDatabase &db, QObject *parent = nullptr);

    const QHash<QString, QString> &titles() const { return m_titles; }
    QString shownTitle(const NovelLocal &novel) const { return shownNovelTitle(m_titles, novel); }

private:
    void watchLanguage(const QString &lang) override;

    QHash<QString, QString> m_titles;
};

// One novel's translated chapter titles for the reader's target language, kept current while it lives: read
// again when the language changes and whenever its stored titles or its chapters change. An imported book
// ("book:" key) has none and watches nothing.
class TranslatedChapterTitles : public TranslatedTitlesWatch
{
    Q_OBJECT
public:
    TranslatedChapterTitles(AppDatabase &db, QString novelKey, QObject *parent = nullptr);

    QString novelKey() const { return m_key; }
    const QHash<int, QString> &titles() const { return m_titles; }

private:
    void watchLanguage(const QString &lang) override;

    QString m_key;
    QHash<int, QString> m_titles;
};
