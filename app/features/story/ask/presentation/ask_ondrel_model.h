#pragma once

#include "features/story/domain/story_horizon.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>
#include <optional>

struct StoryQuestionLocal;
template <class T>
class QueryWatcher;

// The suggested questions under the conversation, as catalogue keys with their argument: who is the quote
// (1 to 40 characters), where is each of the first recent people (one beside a quote, else two; not the quote
// itself), what happened last chapter; the first three.
struct AskSuggestion {
    QString key;
    QString arg;
    bool operator==(const AskSuggestion &) const = default;
};
QList<AskSuggestion> askSuggestions(const QString &quote, const QStringList &people);

// The Ask tab of the story sheet: the novel's answered questions, the one being answered and the last
// failure; sending asks the story engine under the horizon loaded when the tab opened.
class AskOndrelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
    Q_PROPERTY(bool prepared READ prepared NOTIFY changed)
    Q_PROPERTY(int horizonChapter READ horizonChapter NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(QString quote READ quote WRITE setQuote NOTIFY changed)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY changed)

public:
    explicit AskOndrelModel(QObject *parent = nullptr);
    ~AskOndrelModel() override;

    Q_INVOKABLE void start(const QString &familyKey, const QString &quote);
    // "settings" when no provider is ready (the text stays for the reader), "sent" when it went out, "" when
    // nothing happened (blank text, a question pending, the horizon not loaded yet).
    Q_INVOKABLE QString send(const QString &text);
    Q_INVOKABLE QString retry();
    Q_INVOKABLE void clearHistory();

    QVariantList messages() const;
    bool prepared() const { return m_horizon.has_value(); }
    int horizonChapter() const { return m_horizon ? m_horizon->chapterIdx + 1 : 0; }
    bool pending() const { return m_pending.has_value(); }
    bool hasHistory() const;
    QString errorText() const { return m_errorText; }
    bool canRetry() const { return m_failed.has_value(); }
    QString quote() const { return m_quote; }
    void setQuote(const QString &quote);
    QVariantList suggestions() const;

signals:
    void changed();

private:
    void prepare();
    void fail(std::exception_ptr error, const QString &text, const QString &quote);

    QString m_familyKey;
    std::unique_ptr<QueryWatcher<QList<StoryQuestionLocal>>> m_history;
    std::optional<StoryHorizon> m_horizon;
    QStringList m_people;
    QString m_quote;
    std::optional<QString> m_pending;
    QString m_pendingQuote;
    QString m_errorText;
    std::optional<QString> m_failed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
