#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

// How a circle admits members, the roles in it, the user's standing seen from outside and the four answers a
// member can give a lamp. The wire strings are the service's; lookups compare them exactly.
enum class CircleMode { Private, Request, Open };
enum class CircleRole { Owner, Mod, Member };
enum class CircleStatus { None, Requested, Member, Banned };
enum class LampWord { Warm, SameBook, KeepGoing, GoodNight };

QString circleModeWire(CircleMode mode);
// Anything that is no wire string (and none) admits by request.
CircleMode circleModeOf(const std::optional<QString> &wire);
QString circleRoleWire(CircleRole role);
std::optional<CircleRole> circleRoleOf(const std::optional<QString> &wire);
QString lampWordWire(LampWord word);
std::optional<LampWord> lampWordOf(const std::optional<QString> &wire);
QList<LampWord> allLampWords();

// Counts per word in the order the answer listed them (words that are no wire word are left out).
using LampWordCounts = QList<QPair<LampWord, qint64>>;

// A service answer of the wrong shape: the whole operation fails, nothing partial is returned.
class CircleFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A refusal of the circles service, carrying its error code ("circle_full", "bad_word", ...).
class CircleException : public std::exception
{
public:
    explicit CircleException(QString detail)
        : m_detail(std::move(detail)), m_what(QStringLiteral("CircleException(%1)").arg(m_detail).toStdString())
    {
    }
    const QString &detail() const { return m_detail; }
    QString toString() const { return QString::fromStdString(m_what); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_detail;
    std::string m_what;
};

struct CircleSummary {
    QString id;
    QString name;
    QString about;
    CircleMode mode = CircleMode::Request;
    qint64 maxMembers = 50;
    qint64 members = 0;
    qint64 lit = 0;
    std::optional<CircleRole> role;
    bool showTitle = false;
    qint64 requests = 0;

    static CircleSummary fromJson(const QJsonObject &o);
};

struct CircleMember {
    QString userId;
    QString nickname;
    CircleRole role = CircleRole::Member;
    bool me = false;
    bool lit = false;
    std::optional<QDateTime> litAt; // local time
    std::optional<QString> country;
    std::optional<QString> title;
    std::optional<QString> line;
    std::optional<QString> lineId;
    LampWordCounts reactions;
    std::optional<LampWord> myReaction;
    bool sparked = false;

    static CircleMember fromJson(const QJsonObject &o);
};

struct CircleBook {
    QString title;
    static CircleBook fromJson(const QJsonObject &o);
};

struct CircleDetail {
    CircleSummary circle;
    QList<CircleMember> members;
    qint64 sparksLeft = 0;
    std::optional<QString> inviteCode;

    // The user's own member, or none.
    std::optional<CircleMember> me() const;
    static CircleDetail fromJson(const QJsonObject &o);
};

struct CircleFace {
    std::optional<QString> country;
    bool lit = false;
    QString nickname;
};

struct CirclePreview {
    CircleSummary circle;
    QString owner;
    qint64 countries = 0;
    QList<CircleBook> nightstand;
    CircleStatus status = CircleStatus::None;
    QList<CircleFace> faces;

    static CirclePreview fromJson(const QJsonObject &o);
};

struct CircleRequest {
    QString userId;
    QString nickname;
    qint64 circles = 0;
    std::optional<QString> note;

    static CircleRequest fromJson(const QJsonObject &o);
};

struct CircleSpark {
    QDateTime at;
    QString circle;
    QString from;
};

struct CircleInbox {
    QList<CircleSpark> sparks;
    LampWordCounts reactions;
    QStringList reactors;
    QDateTime now;

    // Reactors alone do not count.
    bool isEmpty() const { return sparks.isEmpty() && reactions.isEmpty(); }
    static CircleInbox fromJson(const QJsonObject &o);
};

// The summaries under "circles" (none when missing).
QList<CircleSummary> circleSummariesOf(const QJsonObject &o);

// The user's circles and the most a user may be in.
struct MyCircles {
    QList<CircleSummary> circles;
    qint64 max = 10;
    static MyCircles fromJson(const QJsonObject &o);
};

// The user text for any failure of a circle operation; `max` names the circle limit in the too-many text.
QString circleErrorText(std::exception_ptr failure, qint64 max = 10);
QString circleErrorTextForDetail(const QString &detail, qint64 max = 10);
QString circleModeLabel(CircleMode mode);
QString lampWordLabel(LampWord word);
// "quillnest://circle/" and the code unchanged.
QUrl circleInviteLink(const QString &code);
