#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class AppRouter;

// Where a tap on a notice leads.
enum class NotificationRoute { Novel, Library, Wallet, Feedback, Notifications, Post, Backup, NovelComments, Circles };

QString notificationRouteName(NotificationRoute route);

// The record a desktop notification and an inbox row carry, as compact JSON text.
struct NotificationPayload {
    NotificationRoute route = NotificationRoute::Library;
    std::optional<QString> novelKey;
    bool scrollToFirstNew = false;
    bool highlightDailyClaim = false;
    std::optional<QString> feedbackId;
    std::optional<QString> postId;

    static NotificationPayload novel(const QString &novelKey, bool scrollToFirstNew = false);
    static NotificationPayload wallet();
    static NotificationPayload feedback(const QString &feedbackId);
    static NotificationPayload post(const QString &postId);
    static NotificationPayload novelComments(const QString &novelKey);
    static NotificationPayload plain(NotificationRoute route);

    QJsonObject toJson() const;
    QString encode() const;
    // A payload, or nothing for absent, empty, malformed or wrongly typed text. Never throws. A route name
    // of a newer version reads as the library.
    static std::optional<NotificationPayload> decode(const std::optional<QString> &text);

    friend bool operator==(const NotificationPayload &, const NotificationPayload &) = default;
};

// The kinds of inbox rows, stored by their wire text.
enum class NotificationLocalType { NewChapter, FeedbackUpdated, CommunityReply, Announcement };

QString notificationTypeWire(NotificationLocalType type);
std::optional<NotificationLocalType> notificationTypeFromWire(const QString &wire);

namespace NotificationRouter {
// The router location of a payload. Keys and ids go in as escaped path segments, so a key can never reach
// another screen than its own.
QString locationFor(const NotificationPayload &payload);
// Navigates to the payload's location: pushed for post, wallet, novel comments and circles (back returns to
// where the user was), else replacing the stack. A location that is not one of the application's routes is
// not followed: one log line, and false.
bool handleTap(AppRouter &router, const NotificationPayload &payload);
} // namespace NotificationRouter
