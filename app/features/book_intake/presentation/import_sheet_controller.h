#pragma once

#include "features/books/domain/local_import_queue.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

// The state and flows of one import sheet (or panel body) while it is shown: the menu and the link form,
// picking files and following the batch, importing a link, the error banner, and landing on the new book.
// Closing the sheet never stops an import; the flows only check that the sheet is still there.
class ImportSheetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString busyFlow READ busyFlow NOTIFY changed)
    Q_PROPERTY(QVariant progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY changed)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY changed)
    Q_PROPERTY(QString bannerAction READ bannerAction NOTIFY changed)
    Q_PROPERTY(QString urlText READ urlText WRITE setUrlText NOTIFY urlTextChanged)
public:
    explicit ImportSheetController(QObject *parent = nullptr);
    ~ImportSheetController() override;

    QString mode() const { return m_mode; }
    bool busy() const { return m_busyFlow != QLatin1String("none"); }
    QString busyFlow() const { return m_busyFlow; }
    QVariant progress() const { return m_progress ? QVariant(*m_progress) : QVariant(); }
    QString progressLabel() const;
    QString bannerMessage() const { return m_bannerMessage.value_or(QString()); }
    // "open" (a duplicate), "browser" (a failed link) or "".
    QString bannerAction() const;
    QString urlText() const { return m_urlText; }
    void setUrlText(const QString &text);

    // The eyebrow of the desktop add panel's page: the label of the tab the panel adds to (the library's; the
    // Books tab's for a panel without a way back).
    Q_INVOKABLE static QString panelEyebrow(bool withBack = true);
    Q_INVOKABLE void showLinkForm();
    Q_INVOKABLE void backToMenu();
    Q_INVOKABLE void pickFiles();
    Q_INVOKABLE void submitUrl();
    Q_INVOKABLE void pasteFromClipboard();
    // The banner's action: closes the sheet (a duplicate) or opens the failed link's folder in the browser.
    Q_INVOKABLE void runBannerAction();
    // A menu row that closes the sheet and opens another screen.
    Q_INVOKABLE void closeAndOpen(const QString &location);
    // The password dialog's answer to `passwordRequested`: the text as typed, or null when it was cancelled.
    Q_INVOKABLE void answerPassword(const QVariant &password);

    // The flows, for tests: the picked paths instead of the file dialog.
    void importPaths(const QStringList &paths);
    void setQueueForTests(LocalImportQueue *queue);

signals:
    void changed();
    void urlTextChanged();
    void closeRequested();
    void freeSourcesRequested();
    // Opens a location of the router (the view hands it on).
    void navigateRequested(const QString &location);
    void messageRequested(const QString &message, const QString &actionLabel, const QString &location);
    // The followed import is a password-protected comic: the view asks for the password (answerPassword).
    void passwordRequested(const QString &name, bool wrongPassword);
    void passwordAnswered();

private:
    LocalImportQueue &queue();
    QCoro::Task<> pickTask();
    QCoro::Task<> batchTask(QStringList paths);
    QCoro::Task<> urlTask(QString link);
    // Waits for the task; while it fails on a locked comic, asks for the password and follows the unlocked task
    // that replaces it, until the user cancels (then the last failure is the answer).
    QCoro::Task<LocalImportTask> settle(QString id);
    void showError(std::exception_ptr error, bool urlFlow);
    QCoro::Task<> land(Book book);
    void clearBusy();
    void setImporterTexts();

    QPointer<LocalImportQueue> m_queue;
    QString m_mode = QStringLiteral("menu");
    QString m_busyFlow = QStringLiteral("none");
    std::optional<double> m_progress;
    std::optional<QString> m_bannerMessage;
    std::optional<QString> m_bannerBookKey;
    std::optional<QString> m_bannerLink;
    int m_batchTotal = 0;
    int m_batchIndex = 0;
    std::optional<QString> m_batchName;
    std::optional<QString> m_trackedTaskId;
    bool m_askingPassword = false;
    std::optional<QString> m_passwordAnswer;
    QString m_urlText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
