#pragma once

#include "core/platform/clock_timer.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

// The places the reader screen offers to go back to: the way back from a jump (the return chip: the last ten
// places left, offered for 30 s after each jump) and the server's reading position when it is elsewhere (the
// remote chip: asked at most every 15 s, offered for 45 s). Under a screen reader neither chip goes by itself.
// The screen lends its clock, whether it is open, the shown chapter with the progress through it and its reader
// state, so every rule runs in tests without a screen.
class ReaderScreenPlaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its places")
    Q_PROPERTY(QString returnChipText READ returnChipText NOTIFY changed)
    Q_PROPERTY(QString remoteChipText READ remoteChipText NOTIFY changed)

public:
    struct Host {
        std::function<Clock &()> clock;
        std::function<bool()> mounted;
        std::function<bool()> screenReader;
        // The shown chapter (none while none shows) and the progress through it.
        std::function<const ReaderChapterState *()> state;
        std::function<double()> progress;
        // The reader state the places lead to (none before the screen has one).
        std::function<std::shared_ptr<ReaderScreenSession>()> session;
    };
    explicit ReaderScreenPlaces(Host host, QObject *parent = nullptr);

    const QList<ReaderScreenRules::ReturnPlace> &returnPlaces() const { return m_returnPlaces; }
    std::optional<RemoteReadingPosition> remotePlace() const { return m_remotePlace; }
    QString returnChipText() const;
    QString remoteChipText() const;

    // Remembers a place as the way back and offers the return chip anew.
    void remember(ReaderScreenRules::ReturnPlace place);
    // Remembers the shown place (its chapter, the progress through it and its title); nothing while none shows.
    void rememberShown();
    Q_INVOKABLE void returnFromJump();
    Q_INVOKABLE void dismissReturnChip();

    // Asks the server where the work is being read (at most every 15 s); the remote chip offers it when it is
    // another chapter or 2 % or more away.
    void checkRemote();
    Q_INVOKABLE void takeRemotePlace();
    Q_INVOKABLE void dismissRemoteChip();

    // The screen closed: neither chip times out any more.
    void stop();

signals:
    void changed();

private:
    void armReturnChip();
    QCoro::Task<> runRemoteCheck();

    Host m_host;
    QList<ReaderScreenRules::ReturnPlace> m_returnPlaces;
    ClockTimer m_returnChip;
    std::optional<RemoteReadingPosition> m_remotePlace;
    QString m_remotePlaceTitle;
    ClockTimer m_remoteChip;
    std::optional<qint64> m_lastRemoteCheckMs;
};
