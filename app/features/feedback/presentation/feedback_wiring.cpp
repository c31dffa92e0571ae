/*
 * Turns report requests from the chapter actions, the shared sheet opener and the reader into one
 * map shape and hands it to the QML singleton that shows the feedback sheet. installFeedbackSheet
 * stores the handlers in shared hooks, so it has to run before a report from those entries can
 * reach the sheet. The handlers pack their fields with requestOf and end in openFeedbackSheet. The
 * reader's handler may first wait for the chapter's stored context, and then checks that its
 * screen is still there.
 */
#include "features/feedback/presentation/feedback_wiring.h"

#include "core/logging/log.h"
#include "shared/components/feedback_sheet_door.h"
#include "features/novel/chapters/data/chapter_action_hooks.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/gen/keys/reader.h"
#include "shared/components/qml_opener.h"

#include <QPointer>

namespace {
// These keys are a contract with the QML side, which receives the map as c.request. They are plain
// strings, so a renamed key shows up only at run time.
QVariantMap requestOf(const QString &title, const QString &type, const QString &summary, const QVariantMap &context,
                      const QString &prefill)
{
    return {{QStringLiteral("title"), title},     {QStringLiteral("type"), type},
            {QStringLiteral("contextSummary"), summary}, {QStringLiteral("context"), context},
            {QStringLiteral("prefill"), prefill}};
}

// The reader's report: of the chapter that failed to load when its error view shows, else of the chapter shown.
void reportFromReader(const QVariantMap &context)
{
    const QString key = context.value(QStringLiteral("familyKey")).toString();
    QObject *controller = context.value(QStringLiteral("controller")).value<QObject *>();
    // The key names the chapter's novel or book in the summary; without it no report is opened at
    // all.
    if (key.isEmpty())
        return;
    const QString title = L10n::readerReportChapter();
    // The error view is the reader screen's `statusViews`.
    QObject *status = controller ? controller->property("statusViews").value<QObject *>() : nullptr;
    // A non-empty errorView means the failure is on screen. With no controller, status is null and
    // the code goes on to the second path, which ends at its own controller check.
    if (status && !status->property("errorView").toMap().isEmpty()) {
        QVariantMap report;
        QMetaObject::invokeMethod(status, "errorReportContext", Q_RETURN_ARG(QVariantMap, report));
        // This number goes into the summary as it comes, while the zero-based chapterIdx further
        // down gets 1 added.
        const qint64 n = report.value(QStringLiteral("chapter_idx")).toLongLong();
        const QString detail = report.value(QStringLiteral("error_detail")).toString();
        openFeedbackSheet(context, requestOf(title, QStringLiteral("chapter_error"),
                                             key + QStringLiteral(" · chapter ") + QString::number(n), report,
                                             L10n::readerReportChapterPrefill(n, detail)));
        return;
    }
    // A chapter shown without a failure is reported with its stored context, which only a novel's chapters have;
    // the error view's report above serves a book as well.
    const int idx = context.value(QStringLiteral("chapterIdx")).toInt();
    if (idx < 0 || key.startsWith(QLatin1String("book:")))
        return;
    // The values are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, whereas captures would die with this temporary lambda at the first
    // suspension.
    [](QVariantMap host, QString key, int idx, QString title) -> QCoro::Task<> {
        QPointer<QObject> controller = host.value(QStringLiteral("controller")).value<QObject *>();
        // The settings panel the report was asked from: once it has closed, the answer opens no sheet.
        QObject *const asked = host.value(QStringLiteral("opener")).value<QObject *>();
        // A QPointer is null both when no panel was given and when the panel has been destroyed.
        // The raw pointer beside it tells the two apart after the wait; it is then only tested for
        // null, not followed.
        QPointer<QObject> opener = asked;
        QList<QPair<QString, QVariant>> pairs;
        try {
            pairs = co_await ChapterService::instance().reportContext(key, idx);
        } catch (...) {
            // A failed read leaves pairs empty and does not stop the report: the sheet still
            // opens, with an empty context.
            logLine(QStringLiteral("Feedback"), QStringLiteral("chapter report context failed: ") +
                                                    describeException(std::current_exception()));
        }
        // The reader may have been closed during the wait, and host still holds the raw pointer to
        // its controller.
        if (!controller)
            co_return;
        if (asked && (!opener || !opener->property("showing").toBool()))
            co_return;
        QVariantMap report;
        // The order of the pairs ends here, since a QVariantMap sorts by key; of a repeated key
        // the last value stays.
        for (const auto &pair : pairs)
            report.insert(pair.first, pair.second);
        // Index 0 of key "k" gives the summary "k · chapter 1".
        openFeedbackSheet(host, requestOf(title, QStringLiteral("chapter_error"),
                                          key + QStringLiteral(" · chapter ") + QString::number(idx + 1), report,
                                          L10n::readerReportChapterLoadedPrefill(qint64(idx) + 1)));
    }(context, key, idx, title);
}
} // namespace

bool openFeedbackSheet(const QVariantMap &host, const QVariantMap &request)
{
    // The request travels inside a copy of the host's context, because the opener takes a single
    // map; a "request" entry already in host would be replaced.
    QVariantMap context = host;
    context.insert(QStringLiteral("request"), request);
    return callQmlOpener(context, "velmoraFeedbackOpener",
                         QByteArrayLiteral("import QtQml\nimport Velmora.Feedback\nQtObject {\n"
                                           "  function open(host, c) { FeedbackSheets.showFeedbackSheet(host, c.request) }\n"
                                           "}\n"),
                         "open", QStringLiteral("Feedback"));
}

void installFeedbackSheet()
{
    // The report's summary becomes contextSummary and its message becomes the prefill.
    ChapterActionHooks::instance().openReport = [](const ChapterReport &report) {
        openFeedbackSheet({}, requestOf(report.title, report.type, report.summary, report.context, report.message));
    };
    feedbackSheetOpener() = [](const FeedbackSheetRequest &request) {
        openFeedbackSheet({}, requestOf(request.title, request.type, request.contextSummary, request.context,
                                        request.prefill));
    };
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("report"), reportFromReader);
}

QList<QPair<QString, QUrl>> feedbackScreens()
{
    // The URLs are resolved at run time, so moving a screen or renaming its module has to be
    // repeated here.
    return {{QStringLiteral("MyFeedbackScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml"))},
            {QStringLiteral("FeedbackDetailScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Feedback/FeedbackDetailScreen.qml"))}};
}
