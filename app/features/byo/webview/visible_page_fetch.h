#pragma once

#include "features/byo/domain/client_fetch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WebViewController;

// One page fetch in the visible full-window dialog: the page is loaded in a view the user sees; each time
// a document finishes loading and has settled its HTML is read, and the first one that is not a site check
// is the answer. At the time limit the dialog offers Retry (load again, limit restarts) and Cancel; the page
// can still finish meanwhile. The dialog (VisiblePageDialog.qml) shows `controller` through a WebPageHost.
class VisiblePageFetch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page fetcher")
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // "verifying" (loading, or a site check on screen), "passed" (a site check was left, the page is still
    // loading), "timedOut" (the limit passed: Retry or Cancel), "loadFailed" (the page could not load),
    // "captureFailed" (the page loaded but its HTML could not be taken: `failureText`, Retry loads it again),
    // "afterFailed" (the page was captured, the work on it failed: `failureText`, Retry or Cancel).
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int limitSeconds READ limitSeconds CONSTANT)
    // The dialog's own title and hint; empty: the verification texts.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    // On NovelUpdates, whose full chapter list needs a signed-in reader: the dialog says so above the page (not
    // for a chapter reached through its links).
    Q_PROPERTY(bool novelUpdatesBanner READ novelUpdatesBanner NOTIFY changed)
    // What went wrong taking the page ("captureFailed") or with the work done on it ("afterFailed").
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
public:
    struct Limits {
        std::chrono::milliseconds settle{1500};
        std::chrono::milliseconds limit{90000};
        // The largest document taken, in characters.
        qsizetype maxChars = ByoHtmlService::kMaxHtmlChars;
    };
    // The kind of site check a document is, or empty for an ordinary page.
    using ChallengeTest = std::function<QString(const QString &html)>;

    VisiblePageFetch(QUrl url, Limits limits, ChallengeTest challenge, QObject *parent = nullptr);
    ~VisiblePageFetch() override;

    QObject *controllerObject() const;
    WebViewController &controller() { return *m_controller; }
    QString address() const { return m_url.toString(); }
    QString phase() const { return m_phase; }
    QString loadError() const { return m_loadError; }
    double progress() const { return m_progress; }
    int limitSeconds() const { return int(m_limits.limit.count() / 1000); }

    // When set, a document that is no site check is taken only once this holds for it and the address it is
    // at; until then it is read again every `recheck` (a page that renders or moves on by script).
    using ReadyTest = std::function<bool(const QString &html, const QUrl &url)>;
    void setReadyTest(ReadyTest test, std::chrono::milliseconds recheck)
    {
        m_ready = std::move(test);
        m_recheck.setInterval(recheck);
    }
    void setTexts(const QString &title, const QString &hint)
    {
        m_title = title;
        m_hint = hint;
    }
    QString title() const { return m_title; }
    QString hint() const { return m_hint; }
    // The dialog is there for a chapter the reader waits for, not a page: a capture failure says so.
    void setCapturesChapter(bool chapter) { m_capturesChapter = chapter; }
    bool novelUpdatesBanner() const;
    // The address of the captured document.
    const QUrl &finalUrl() const { return m_finalUrl; }

    void start();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void cancel()
    {
        if (m_phase == QLatin1String("afterFailed"))
            answerFailure(false);
        else if (m_phase == QLatin1String("captureFailed"))
            finish(std::nullopt, m_captureFailure);
        else
            finish(std::nullopt, QStringLiteral("user_cancelled"));
    }
    // Once done, the work on the captured page failed: the dialog stays open with the text and Retry and
    // Cancel; `failureAnswered` tells which was chosen.
    void showFailure(const QString &text)
    {
        m_failureText = text;
        setPhase(QStringLiteral("afterFailed"));
    }
    QString failureText() const { return m_failureText; }
    // Ends the fetch from outside (the fetcher's shut-down).
    void abandon(const QString &reason) { finish(std::nullopt, reason); }

    bool isDone() const { return m_done; }
    // The page's HTML once done with success; otherwise `failure` holds the reason.
    const std::optional<QString> &html() const { return m_html; }
    const QString &failure() const { return m_failure; }

signals:
    void changed();
    void done();
    void failureAnswered(bool retry);

private:
    void setPhase(const QString &phase);
    void capture();
    // The page's HTML could not be taken: the dialog says why (`error`) and waits; Cancel ends with `failure`.
    void captureFailed(const QString &error, const QString &failure);
    void finish(std::optional<QString> html, const QString &failure);
    void answerFailure(bool retry)
    {
        m_failureText.clear();
        setPhase(QStringLiteral("verifying"));
        emit failureAnswered(retry);
    }
    QString m_failureText;
    QString m_captureFailure;
    bool m_capturesChapter = false;

    QUrl m_url;
    Limits m_limits;
    ChallengeTest m_challenge;
    std::unique_ptr<WebViewController> m_controller;
    QTimer m_settle;
    QTimer m_limit;
    QTimer m_recheck;
    ReadyTest m_ready;
    QString m_title;
    QString m_hint;
    QUrl m_finalUrl;
    QUrl m_finishedUrl;
    QString m_phase = QStringLiteral("verifying");
    QString m_loadError;
    double m_progress = 0;
    bool m_sawChallenge = false;
    bool m_done = false;
    quint64 m_captureGeneration = 0;
    std::optional<QString> m_html;
    QString m_failure;
};

// Shows the dialog for a fetch over a window; the returned object closes it when destroyed.
using VisiblePageDialogPresenter = std::function<std::unique_ptr<QObject>(VisiblePageFetch &fetch, QObject *window)>;
// The QML dialog (Velmora.ByoWeb VisiblePageDialog) opened over the window's root item.
std::unique_ptr<QObject> presentVisiblePageDialog(VisiblePageFetch &fetch, QObject *window);

// The answer to a yes/no question shown in QML: the popup calls `give` once; later calls do nothing.
class PromptAnswer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page fetcher")
public:
    using QObject::QObject;
    Q_INVOKABLE void give(bool yes)
    {
        if (m_given)
            return;
        m_given = true;
        m_yes = yes;
        emit given();
    }
    bool isGiven() const { return m_given; }
    bool yes() const { return m_yes; }

signals:
    void given();

private:
    bool m_given = false;
    bool m_yes = false;
};

// Asks whether to sign in to wtr-lab over a window; the returned object closes the question when destroyed,
// null when no window can show it.
using WtrLabPromptPresenter = std::function<std::unique_ptr<QObject>(PromptAnswer &answer, QObject *window)>;
std::unique_ptr<QObject> presentWtrLabLoginPrompt(PromptAnswer &answer, QObject *window);
