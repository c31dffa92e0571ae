#pragma once

#include <QObject>

class LibraryShelfController;

// The QML face of the library shelf pages: each opened page gets its own controller, whose navigation goes to
// the router.
class LibraryShelfRoute : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // A controller over the application's database, owned by `owner`; null when there is no database.
    Q_INVOKABLE LibraryShelfController *open(QObject *owner);
};

// The sidebar's Collections: the library tab with its categories manager open. The request waits until the
// library page takes it, so it reaches a page that is still being built.
class LibraryCollectionsDoor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY requested)
public:
    static LibraryCollectionsDoor &instance();
    bool pending() const { return m_pending; }
    // Goes to the library tab and asks its page to open the categories manager.
    Q_INVOKABLE void open();
    // True once per request: the page that answers it.
    Q_INVOKABLE bool take();

signals:
    void requested();

private:
    bool m_pending = false;
};
