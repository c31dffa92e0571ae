#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppScope;

// One launcher icon the user could choose on platforms that allow it.
struct AppIconOption {
    QString id;
    QString label() const;
    QString previewAsset() const { return QStringLiteral("assets/branding/icons/") + id + QStringLiteral(".webp"); }
};
// The nine icons in display order; "classic" first.
const QList<AppIconOption> &appIconCatalogue();
// The entry with that id, else "classic".
AppIconOption appIconOption(const QString &id);

struct AppIconState {
    bool supported = false;
    QString id = QStringLiteral("classic");
    bool operator==(const AppIconState &) const = default;
};

// Whether the launcher icon can be changed, and which one is in use. This desktop build has no platform handler
// for it: the state is (not supported, "classic"), no platform call is ever made and the picker is not offered.
class AppIconNotifier : public QObject
{
    Q_OBJECT
public:
    static AppIconNotifier &instance();
    static std::unique_ptr<AppIconNotifier> create(AppScope &);

    AppIconState state() const { return m_state; }
    // True only where the platform supports alternate icons and the remote flag "app_icons_enabled" is on.
    bool pickerEnabled() const;
    // Switches the icon; nothing unless supported and a different icon.
    QCoro::Task<> select(QString id);
    // Re-reads the icon in use after the application returns to the foreground (where supported).
    void onResumed();

signals:
    void changed();

private:
    AppIconNotifier() = default;
    AppIconState m_state;
};

// The app-icon page's face.
class AppIconPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
public:
    explicit AppIconPage(QObject *parent = nullptr);
    QString currentId() const;
    QString currentLabel() const;
    QVariantList options() const;
    Q_INVOKABLE void pick(const QString &id);

signals:
    void changed();

private:
    bool m_busy = false;
};
