#pragma once

#include <QObject>
#include <QString>

// Which authors this device hides. The lists leave out blocked authors' comments when they draw; the
// moderation area installs the device's real blocklist here. Until then nobody is blocked.
class CommentBlocklist : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isBlocked(const QString &userId) const
    {
        Q_UNUSED(userId);
        return false;
    }
    static CommentBlocklist &instance();
    // Takes the place of the current blocklist (not owned; null puts the inert one back).
    static void install(CommentBlocklist *blocklist);
    // Sends `changed` whenever the installed blocklist changes or another is installed: the lists listen here.
    static CommentBlocklist &hub();

signals:
    void changed();
};
