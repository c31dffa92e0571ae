#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "shared/app_info/app_version.h"

class DesktopUpdater;

// The settings hub's view of the services it shows: the account, coins, progression, the downloads entry, the
// appearance summary, the update row, the resume switch, blocked readers, ad privacy and the version label. It
// holds no state of its own beyond the version it read and the ad-privacy busy flag; every row follows its source.
class SettingsHub : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountChanged)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY accountChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY accountChanged)
    Q_PROPERTY(QString coinsSubtitle READ coinsSubtitle NOTIFY neighboursChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY neighboursChanged)
    Q_PROPERTY(QString progressSubtitle READ progressSubtitle NOTIFY neighboursChanged)
    Q_PROPERTY(bool blockedShown READ blockedShown NOTIFY neighboursChanged)
    Q_PROPERTY(QString blockedSubtitle READ blockedSubtitle NOTIFY neighboursChanged)
    Q_PROPERTY(bool downloadsShown READ downloadsShown NOTIFY tabsChanged)
    Q_PROPERTY(QString appearanceSummary READ appearanceSummary NOTIFY appearanceChanged)
    Q_PROPERTY(bool updateShown READ updateShown CONSTANT)
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY updateChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY updateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateChanged)
    Q_PROPERTY(bool resumeLastRead READ resumeLastRead NOTIFY resumeChanged)
    Q_PROPERTY(bool adPrivacyShown READ adPrivacyShown CONSTANT)
    Q_PROPERTY(bool adPrivacyBusy READ adPrivacyBusy NOTIFY adPrivacyChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionChanged)
public:
    explicit SettingsHub(QObject *parent = nullptr);

    QString accountTitle() const;
    QString accountSubtitle() const;
    bool isAdmin() const;
    QString coinsSubtitle() const;
    bool progressShown() const;
    QString progressSubtitle() const;
    bool blockedShown() const;
    QString blockedSubtitle() const;
    bool downloadsShown() const;
    QString appearanceSummary() const;
    bool updateShown() const;
    QString updateSubtitle() const;
    bool updateEnabled() const;
    bool updateAvailable() const;
    bool resumeLastRead() const;
    bool adPrivacyShown() const;
    bool adPrivacyBusy() const { return m_adBusy; }
    QString versionLabel() const;

    Q_INVOKABLE void setResumeLastRead(bool enabled);
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void openProgress();
    Q_INVOKABLE void openBlockedReaders();
    Q_INVOKABLE void openLanguageSheet();
    Q_INVOKABLE void shareApp(double x, double y, double width, double height);
    Q_INVOKABLE void showWhatsNew();
    // Checks when no release is known, then shows the update dialog when one is.
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void showAdPrivacy();
    // The hub tile of the settings page at `route`: {route, icon, titleKey, subtitleKey}.
    Q_INVOKABLE QVariantMap page(const QString &route) const;

signals:
    void accountChanged();
    void neighboursChanged();
    void tabsChanged();
    void appearanceChanged();
    void updateChanged();
    void resumeChanged();
    void adPrivacyChanged();
    void versionChanged();

private:
    void watchUpdater(DesktopUpdater *updater);
    std::optional<AppVersionInfo> m_version;
    QPointer<DesktopUpdater> m_updater;
    bool m_adBusy = false;
};

// The routed screens of the settings area's views, by the names the route table gives them: the hub and each
// settings page whose view the area carries.
QList<QPair<QString, QUrl>> settingsScreens();
