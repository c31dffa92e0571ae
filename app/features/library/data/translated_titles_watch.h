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

// The translated titles of the library for the reader's target language, kept current while it lives. The map
// keeps its last value while a query fails.
class TranslatedNovelTitles : public QObject
{
    Q_OBJECT
public:
    explicit TranslatedNovelTitles(AppDatabase &db, QObject *parent = nullptr);
    ~TranslatedNovelTitles() override;

    const QHash<QString, QString> &titles() const { return m_titles; }
    bool hasValue() const { return m_hasValue; }
    QString error() const { return m_error; }
    QString language() const { return m_lang; }
    QString shownTitle(const NovelLocal &novel) const { return shownNovelTitle(m_titles, novel); }

signals:
    void changed();

private:
    void watchLanguage(const QString &lang);

    AppDatabase &m_db;
    QString m_lang;
    std::unique_ptr<QueryWatcherBase> m_langWatch;
    std::unique_ptr<QueryWatcherBase> m_rowsWatch;
    QHash<QString, QString> m_titles;
    bool m_hasValue = false;
    QString m_error;
};

// One novel's translated chapter titles for the reader's target language, kept current while it lives: read
// again when the language changes and whenever its stored titles or its chapters change. An imported book
// ("book:" key) has none and watches nothing. The map keeps its last value while a query fails.
class TranslatedChapterTitles : public QObject
{
    Q_OBJECT
public:
    TranslatedChapterTitles(AppDatabase &db, QString novelKey, QObject *parent = nullptr);
    ~TranslatedChapterTitles() override;

    QString novelKey() const { return m_key; }
    const QHash<int, QString> &titles() const { return m_titles; }
    bool hasValue() const { return m_hasValue; }
    QString error() const { return m_error; }
    QString language() const { return m_lang; }

signals:
    void changed();

private:
    void watchLanguage(const QString &lang);

    AppDatabase &m_db;
    QString m_key;
    QString m_lang;
    std::unique_ptr<QueryWatcherBase> m_langWatch;
    std::unique_ptr<QueryWatcherBase> m_rowsWatch;
    QHash<int, QString> m_titles;
    bool m_hasValue = false;
    QString m_error;
};
