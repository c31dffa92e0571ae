#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppScope;
class PreferenceStore;
class QJSEngine;
class QQmlEngine;

// The readers blocked on this device, user id to the nickname they had when blocked, oldest block first, as
// one JSON object in the preference "community_blocked_users_v1". Every block is kept.
class BlockedUsersStore
{
public:
    using Entries = QList<QPair<QString, QString>>;
    static constexpr const char *kKey = "community_blocked_users_v1";

    explicit BlockedUsersStore(PreferenceStore &prefs) : m_prefs(prefs) {}
    // Unreadable text counts as nobody blocked; members whose value is not text are skipped.
    Entries load() const;
    void save(const Entries &entries);

private:
    PreferenceStore &m_prefs;
};

// The blocklist every community list reads: the items of a blocked author are left out of every view on this
// device; nothing is sent anywhere. Loaded once, changed only by block and unblock, each stored at once.
class BlockedUsers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{userId, nickname}], oldest block first.
    Q_PROPERTY(QVariantList entries READ entriesList NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    static std::unique_ptr<BlockedUsers> create(AppScope &scope);
    static BlockedUsers &instance();
    static BlockedUsers *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE bool isBlocked(const QString &userId) const;
    // An empty user id does nothing; blocking again keeps the place and takes the new nickname.
    Q_INVOKABLE void block(const QString &userId, const QString &nickname);
    Q_INVOKABLE void unblock(const QString &userId);

    const BlockedUsersStore::Entries &entries() const { return m_entries; }
    QVariantList entriesList() const;
    int count() const { return int(m_entries.size()); }

signals:
    void changed();

private:
    explicit BlockedUsers(PreferenceStore &prefs);

    BlockedUsersStore m_store;
    BlockedUsersStore::Entries m_entries;
};

// What a report is about, with its wire names.
enum class ReportTarget { Comment, CommentReply, Post, Reply, Circle, LampLine };
QString reportTargetWire(ReportTarget target);
// The reasons in the order the report sheet lists them: {wire name, catalogue key of the label}.
QList<QPair<QString, QString>> reportReasons();

// Reports to the maker's moderators over the shared API client: POST /reports.
class ReportsRepository
{
public:
    virtual ~ReportsRepository() = default;
    // `reason` and `targetType` are wire names; the note goes trimmed, and only when something is left.
    virtual QCoro::Task<void> report(QString note, QString reason, QString targetType, QString targetId);
    static QJsonObject reportBody(const QString &note, const QString &reason, const QString &targetType, const QString &targetId);
};

// The report sheet's and the moderation menu's calls from QML.
class ReportSender : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QVariantList reasons READ reasons CONSTANT)
public:
    explicit ReportSender(QObject *parent = nullptr) : QObject(parent) {}
    bool sending() const { return m_sending; }
    QVariantList reasons() const;
    // Ends with sent() or failed(); ignored while one is out.
    Q_INVOKABLE void send(const QString &note, const QString &reason, const QString &targetType, const QString &targetId);

signals:
    void sendingChanged();
    void sent();
    void failed();

private:
    QCoro::Task<void> run(QString note, QString reason, QString targetType, QString targetId);
    bool m_sending = false;
};
