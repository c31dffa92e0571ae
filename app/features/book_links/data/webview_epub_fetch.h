#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class Clock;

// The JavaScript channel of the in-app browser that carries a page-side book fetch.
inline const QString kEpubFetchChannel = QStringLiteral("QuillNestEpubFetch");
inline constexpr int kEpubFetchChunkBytes = 300000;
inline constexpr int kEpubFetchTimeoutSeconds = 180;

// What the fetch needs of a web view: run a script in the page it shows. The owner of the web view registers
// the channel kEpubFetchChannel and hands each message's text to dispatchEpubFetchMessage().
class EpubFetchWebView
{
public:
    virtual ~EpubFetchWebView() = default;
    virtual void runJavaScript(const QString &script) = 0;
};

class WebViewEpubFetchException : public std::exception
{
public:
    explicit WebViewEpubFetchException(QString text) : e(std::move(text)), m_what(toString().toStdString()) {}
    QString toString() const { return QStringLiteral("WebViewEpubFetchException(") + e + u')'; }
    const char *what() const noexcept override { return m_what.c_str(); }
    QString e;

private:
    std::string m_what;
};

// The page script: fetches `url` with the page's cookies and streams the body back in base64 chunks of
// 300,000 bytes, one per macrotask, as "begin", "data"..., "done" (or "err") messages.
QString buildEpubFetchJs(const QString &url);

// Fetches `url` from inside the web view's page. Only one fetch receives messages at a time (a later one
// takes over); messages count only while it is active. A "begin" announcing more than `maxBytes` (or more
// chunks than that allows) fails the fetch before anything is allocated. Times out after 180 s on `clock`.
// Throws WebViewEpubFetchException.
QCoro::Task<QByteArray> fetchEpubViaWebView(EpubFetchWebView &view, QString url, Clock &clock, qint64 maxBytes);

// The channel handler: hands one message to the active fetch; does nothing when none is active.
void dispatchEpubFetchMessage(const QString &message);

// One fetch's message handling, on its own (the state between "begin" and "done").
class EpubFetchReceiver : public QObject
{
    Q_OBJECT
public:
    EpubFetchReceiver(qint64 maxBytes, std::function<qint64()> elapsedMs);

    void handle(const QString &message);
    void fail(const QString &text);
    bool isSettled() const { return m_settled; }
    // The bytes once settled successfully; the error text otherwise.
    const std::optional<QByteArray> &bytes() const { return m_bytes; }
    const QString &error() const { return m_error; }
    int receivedChunks() const;
    qint64 announcedChunks() const { return m_n; }
    qint64 announcedTotal() const { return m_total; }

signals:
    void settled();

private:
    void handleObject(const QJsonObject &object);
    void complete(QByteArray bytes);

    qint64 m_maxBytes;
    std::function<qint64()> m_elapsedMs;
    QList<std::optional<QString>> m_slots;
    qint64 m_n = -1;
    qint64 m_total = -1;
    bool m_settled = false;
    std::optional<QByteArray> m_bytes;
    QString m_error;
};
