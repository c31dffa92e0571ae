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
