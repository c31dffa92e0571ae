#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
struct AppAuthState;

// A newer version of the application that the user may install now or later, as the update layer decided it.
struct OptionalUpdateOffer {
    QString latestVersion;
    QString storeUrl;
    QString bannerLabel;
    QString updateButtonText;
    // "banner", "popup" or "both": a popup-only offer shows no banner.
    QString style = QStringLiteral("banner");
};

// The two banners of the novels shelf: the optional update and the invitation to sign in so that the library
// syncs. Each decides by itself whether it shows; a dismissal lasts until the application starts again.
class LibraryBanners : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showUpdate READ showUpdate NOTIFY changed)
    // The banner label, with " · v" and the version when the version is known.
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY changed)
    Q_PROPERTY(QString updateButtonText READ updateButtonText NOTIFY changed)
    // The account is a guest (or not known yet) and the banner was not dismissed; the shelf adds its own rule
    // (some novel on it is not a local one).
    Q_PROPERTY(bool showGuestSync READ showGuestSync NOTIFY changed)
public:
    // What a tap on the update banner does; the update layer installs them. Until then the reminder is not
    // recorded and the store address opens in the browser (web addresses only).
    struct UpdateActions {
        std::function<void()> recordRemindLater;
        std::function<void(const QString &)> openStore;
    };

    static LibraryBanners &instance();
    static std::unique_ptr<LibraryBanners> create(AppScope &);
    LibraryBanners();

    void setUpdateOffer(std::optional<OptionalUpdateOffer> offer);
    void setUpdateActions(UpdateActions actions) { m_actions = std::move(actions); }
    // The account state in force (the accounts area's source follows it once connected).
    void setAccountState(const AppAuthState &state);

    bool showUpdate() const;
    QString updateLabel() const;
    QString updateButtonText() const { return m_offer ? m_offer->updateButtonText : QString(); }
    bool showGuestSync() const { return m_guest && !m_guestDismissed; }

    Q_INVOKABLE void openUpdate();
    Q_INVOKABLE void dismissUpdate();
    Q_INVOKABLE void dismissGuestSync();

signals:
    void changed();

private:
    // The offer in force (the update layer's effective decision, developer override included).
    std::optional<OptionalUpdateOffer> m_offer;
    UpdateActions m_actions;
    bool m_updateDismissed = false;
    bool m_guestDismissed = false;
    // A guest while the account state has no value yet.
    bool m_guest = true;
};
