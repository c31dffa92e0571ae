#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// Event parameters in the caller's order; an invalid QVariant is an absent value.
using AnalyticsParams = QList<QPair<QString, QVariant>>;

// Where cleaned events would go. No backend exists on this platform; tests install a recording one.
class AnalyticsBackend
{
public:
    virtual ~AnalyticsBackend() = default;
    virtual void logEvent(const QString &name, const AnalyticsParams &params) = 0;
    virtual void setUserId(const std::optional<QString> &id) = 0;
    virtual void setUserProperty(const QString &name, const std::optional<QString> &value) = 0;
};

// The one place features report usage events through. Inert until init() finds a backend; while inert every
// call returns at once. Failures of the backend are swallowed by logEvent.
class AnalyticsService
{
public:
    using BackendFactory = std::function<std::unique_ptr<AnalyticsBackend>()>;

    static AnalyticsService &instance();

    // Takes the backend the factory makes; without one (the case here) the service stays inert.
    void init();
    bool isActive() const { return m_backend != nullptr; }
    // Replaces how the backend is obtained (tests). The default factory makes none.
    void setBackendFactory(BackendFactory factory) { m_factory = std::move(factory); }

    void logEvent(const QString &name, const AnalyticsParams &params = {});
    void setUserId(const std::optional<QString> &id);
    void setUserProperty(const QString &name, const std::optional<QString> &value);

    // Absent values are left out, numbers and strings pass, booleans become 1 or 0, anything else its text.
    static AnalyticsParams sanitize(const AnalyticsParams &params);

    void logLogin(const QString &method);
    void logSignUp();
    void logSignOut();
    void logAccountDeleted();
    void logSettingChange(const QString &key, const QVariant &value);
    void logRatePromptShown(const QVariant &milestone, int count, const QString &surface);
    void logRatePromptChoice(const QString &choice, const QString &surface);
    void logRateReviewRequested(const QString &platform, const QString &path,
                                const std::optional<QString> &reason = std::nullopt);
    void logRateStoreOpened(const QString &platform, const QString &method, bool success, const QVariant &reason);
    void logSpendVirtualCurrency(qint64 value, const QString &itemName);
    void logEarnVirtualCurrency(qint64 value, const QString &reason);
    void logTabSelect(const QString &tab, int slot, const QString &via);
    void logSearch(const QString &term, const QString &scope);
    void logAddNovelToLibrary(const QString &novelKey, const QString &source);
    void logResolveNovelUrl(bool success, const std::optional<QString> &source = std::nullopt);
    void logReaderOpen(const QString &novelKey, int chapterIdx, const std::optional<QString> &source = std::nullopt);
    void logReaderChapterChange(const QString &novelKey, int chapterIdx);
    void logDownloadStart(const QString &novelKey, int chapterCount);
    void logDownloadCancel(const QVariant &jobId);
    void logTtsStart(const QString &novelKey, int chapterIdx, const QString &engine,
                     const std::optional<QString> &voice, double speed);
    void logTtsStop();
    void logTtsLanguage(const QString &language, const QString &source,
                        const std::optional<QString> &fallbackReason = std::nullopt);

private:
    BackendFactory m_factory;
    std::unique_ptr<AnalyticsBackend> m_backend;
};
