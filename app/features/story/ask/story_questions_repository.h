#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class AppDatabase;
struct StoryQuestionLocal;
template <class T>
class QueryWatcher;

// The answered questions about a novel's story over `story_questions`, at most the 30 newest per family key.
class StoryQuestionsRepository
{
public:
    static constexpr int kKeptPerFamily = 30;

    // `db` null: the application's database.
    explicit StoryQuestionsRepository(AppDatabase *db = nullptr);

    // Stores the answer and trims the family to its newest 30, in one transaction.
    QCoro::Task<> add(QString answer, QList<int> cited, QString familyKey, int horizonIdx, QString lang,
                      QString question, QString quote);
    // Oldest question first; a new list after every change of the table.
    std::unique_ptr<QueryWatcher<QList<StoryQuestionLocal>>> watch(QString familyKey, QObject *parent = nullptr);
    QCoro::Task<> clear(QString familyKey);

private:
    AppDatabase &m_db;
};

// The cited chapters of a row: the integers of its JSON array; anything else reads as none.
QList<int> storyQuestionCited(const StoryQuestionLocal &row);
