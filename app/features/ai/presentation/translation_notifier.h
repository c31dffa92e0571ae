#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class HttpClient;

// A quick translation's answer: the trimmed text asked for, its translation, the source asked for (maybe
// "auto") and the source the endpoint detected, in lower case.
struct TranslationResult {
    QString sourceText;
    QString translatedText;
    QString sourceLang;
    QString detectedLang;
};

// The quick translation of a short text (a selection, a word) through the web endpoint, one request, its own
// client. Lives while a view watches it.
class TranslationNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Status { data, loading, error };
    // `origin`: the endpoint's scheme and host (empty: the build setting's https host).
    explicit TranslationNotifier(QString origin = {});
    ~TranslationNotifier() override;

    Status status() const { return m_status; }
    const std::optional<TranslationResult> &result() const { return m_result; }
    std::exception_ptr error() const { return m_error; }

    QCoro::Task<> translate(QString text, QString source, QString target);
    void clear();
    // Counts every request and clear; a view compares it with its own last request to tell whether the state
    // shown is still the one it asked for.
    quint64 generation() const { return m_generation; }

signals:
    void changed();

private:
    void set(Status status, std::optional<TranslationResult> result, std::exception_ptr error);

    QString m_origin;
    std::unique_ptr<HttpClient> m_http;
    Status m_status = Status::data;
    std::optional<TranslationResult> m_result;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
};
