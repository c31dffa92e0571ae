#pragma once

#include "features/community/profile/profile.h"
#include "features/cosmetics/data/cosmetics_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

struct CosmeticIds;

// Columns of a wardrobe grid at a width: one per 112 px (8 px gaps included), at least 3, at most `maxColumns`.
int wardrobeGridColumns(double width, int maxColumns);
// The width of each of `columns` cells 8 px apart.
double wardrobeCellWidth(double width, int columns);
// Frames the painter draws; other ids when the bundled ids list them as avatars.
bool wardrobeCanDraw(const QString &id, const CosmeticIds &ids);

// The wardrobe: the service's catalogue, the reader's worn frame and avatar, what is being tried on each tab
// (the empty id tries nothing of that kind) and one wear request at a time through the profile.
class WardrobeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool avatarTab READ avatarTab WRITE setAvatarTab NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool guest READ guest NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString userEmoji READ userEmoji NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString previewFrame READ previewFrame NOTIFY changed)
    Q_PROPERTY(QString previewAvatar READ previewAvatar NOTIFY changed)
    Q_PROPERTY(bool trying READ trying NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList yours READ yours NOTIFY changed)
    Q_PROPERTY(QVariantList sets READ sets NOTIFY changed)
    Q_PROPERTY(bool actionShown READ actionShown NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(QString actionSubtitle READ actionSubtitle NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool actionSignsIn READ actionSignsIn NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(int maxColumns READ maxColumns NOTIFY changed)
    Q_PROPERTY(double aspect READ aspect NOTIFY changed)
public:
    using CatalogLoader = std::function<QCoro::Task<CosmeticsCatalog>()>;
    using Wearer = std::function<QCoro::Task<>(std::optional<QString> avatar, std::optional<QString> frame)>;
    using ProfileReader = std::function<std::optional<Profile>()>;

    explicit WardrobeModel(QObject *parent = nullptr);
    ~WardrobeModel() override;

    // Replacements of the service, the profile and the account (tests); `reload` starts again.
    void setCatalogLoader(CatalogLoader loader) { m_load = std::move(loader); }
    void setWearer(Wearer wearer) { m_wear = std::move(wearer); }
    void setProfileReader(ProfileReader reader) { m_profile = std::move(reader); }
    void setGuestReader(std::function<bool()> reader) { m_guest = std::move(reader); }
    void setIds(const CosmeticIds *ids) { m_ids = ids; }

    QString state() const { return m_state; }
    bool avatarTab() const { return m_avatarTab; }
    void setAvatarTab(bool avatars);
    bool busy() const { return m_busy; }
    bool guest() const;
    QString nickname() const;
    QString userEmoji() const;
    QString userId() const;
    QString previewFrame() const;
    QString previewAvatar() const;
    bool trying() const { return tabTrial().has_value(); }
    QString status() const;
    QVariantList yours() const;
    QVariantList sets() const;
    bool actionShown() const;
    QString actionTitle() const;
    QString actionSubtitle() const;
    QString actionLabel() const;
    bool actionSignsIn() const;
    bool actionEnabled() const;
    int maxColumns() const { return m_avatarTab ? 6 : 12; }
    double aspect() const { return m_avatarTab ? 0.84 : 0.68; }
    std::optional<QString> tryFrame() const { return m_tryFrame; }
    std::optional<QString> tryAvatar() const { return m_tryAvatar; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void tryOn(const QString &id);
    Q_INVOKABLE void stopTrying();
    // The action bar's main button: wears the trial, or asks the guest to sign in.
    Q_INVOKABLE void act();
    // The tab's grid at a width (the tab's column limit passed in, so that bindings follow the tab).
    Q_INVOKABLE int columnsFor(double width, int maxColumns) const { return wardrobeGridColumns(width, maxColumns); }
    Q_INVOKABLE double cellWidthFor(double width, int maxColumns) const
    {
        return wardrobeCellWidth(width, wardrobeGridColumns(width, maxColumns));
    }
    // The page closed: a wear under way finishes without touching the page.
    Q_INVOKABLE void close() { m_shown = false; }
    QCoro::Task<> wear(QString id);

signals:
    void changed();
    void wearFailed(const QString &message);
    void signInRequested();
    void haptic(const QString &kind);

private:
    QCoro::Task<> fetch();
    const CosmeticIds &ids() const;
    std::optional<Profile> profile() const;
    QString shownOf(bool avatars) const;
    std::optional<QString> tabTrial() const { return m_avatarTab ? m_tryAvatar : m_tryFrame; }
    QString worn() const { return shownOf(m_avatarTab); }
    QString highlighted() const;
    QVariantMap tile(const QString &id) const;
    QString nameOf(const QString &id) const;

    CatalogLoader m_load;
    Wearer m_wear;
    ProfileReader m_profile;
    std::function<bool()> m_guest;
    const CosmeticIds *m_ids = nullptr;
    std::optional<CosmeticsCatalog> m_catalog;
    QString m_state = QStringLiteral("loading");
    QString m_loadedFor;
    quint64 m_fetches = 0;
    bool m_avatarTab = false;
    std::optional<QString> m_tryFrame, m_tryAvatar;
    bool m_busy = false;
    bool m_shown = true;
};
