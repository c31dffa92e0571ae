#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The API server switcher sheet's backing object: the origin in force, the automatic choice, the pool, and for
// administrators the custom addresses of this device. Choosing a row pins that origin (the same override as the
// administration page); the AUTO row returns to the pool's choice. Texts are fixed English.
class ApiServerSwitcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString activeAddress READ activeAddress NOTIFY changed)
    Q_PROPERTY(QString activeLabel READ activeLabel NOTIFY changed)
    Q_PROPERTY(QString autoLabel READ autoLabel NOTIFY changed)
    // Rows: {tag, label, detail, selected, address, deletable}.
    Q_PROPERTY(QVariantList poolRows READ poolRows NOTIFY changed)
    Q_PROPERTY(QVariantList customRows READ customRows NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString exampleUrl READ exampleUrl CONSTANT)
public:
    explicit ApiServerSwitcher(QObject *parent = nullptr);

    bool isAdmin() const;
    bool pinned() const;
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }
    QString activeAddress() const;
    QString activeLabel() const;
    QString autoLabel() const;
    QVariantList poolRows() const;
    QVariantList customRows() const;
    QString footer() const;
    static QString exampleUrl() { return QStringLiteral("https://api.example.com/"); }

    // The full address for an administrator; otherwise the host masked: up to 3 characters of its first label,
    // 1 to 6 bullets, and "." with its last label when it has several.
    static QString serverDisplayLabel(const QString &address, bool admin);

    // Pins `address`, or returns to the automatic choice for an empty one.
    Q_INVOKABLE void select(const QString &address);
    Q_INVOKABLE void add(const QString &text);
    Q_INVOKABLE void remove(const QString &address);

signals:
    void changed();
    void toast(const QString &text);
    void fieldCleared();

private:
    void applyBaseUrl();
    bool m_loaded = false;
    bool m_busy = false;
};
