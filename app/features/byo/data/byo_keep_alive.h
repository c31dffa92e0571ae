#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class AppScope;

// Keeps the shared hidden browser of HtmlFetcher alive while anyone holds it: the fetcher is shut down a
// grace period (3 s) after the last holder let go, unless a new holder came meanwhile.
class ByoWebviewKeepAlive : public QObject
{
    Q_OBJECT
public:
    static ByoWebviewKeepAlive &instance();
    static std::unique_ptr<ByoWebviewKeepAlive> create(AppScope &);
    explicit ByoWebviewKeepAlive(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    // Registers `holder` (any identity the caller chooses) and cancels a pending shutdown. The returned
    // function releases this holder; calling it again does nothing.
    std::function<void()> acquire(const QString &holder);
    int holderCount() const { return int(m_holders.size()); }
    bool shutdownPending() const { return m_timer.isActive(); }

signals:
    void holderCountChanged(int count);

private:
    void release(const QString &holder);
    QSet<QString> m_holders;
    QTimer m_timer;
};
