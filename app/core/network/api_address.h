#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// An address given for the API that is not a full http(s) address with a host. Its message is the text the
// administration screens show.
class InvalidApiAddressError : public std::runtime_error
{
public:
    InvalidApiAddressError();
    // "Enter a full URL like " followed by the example address.
    static QString message();
    // The example address of an API host shown as hint and in the message.
    static const QString kExampleAddress;
};

// The administrator's pinned API base address: replaces the pool's choice for every API request while set.
// Stored trimmed (no "/" appended) under "admin_api_base_url_override".
class ApiBaseUrlOverride
{
public:
    static inline const QString kPreferenceKey = QStringLiteral("admin_api_base_url_override");

    // Loads the stored override once per run. A stored value that is not a full http(s) address is not used.
    static void preload();
    // Stores and applies a trimmed address, or removes the override for an empty one. Throws
    // InvalidApiAddressError (nothing stored) for an address that is not a full http(s) address with a host.
    static void set(const QString &address);
    static void clear() { set(QString()); }
    static std::optional<QString> value();
    static bool isSet() { return value().has_value(); }

    struct State {
        std::optional<QString> value;
        bool loaded = false;
    };
};

// Tells views that show the address in force (the settings screen's version label) that the override was set
// or cleared; the shared client learns of it from the caller, which sets its base address.
class ApiBaseUrlOverrideChanges : public QObject
{
    Q_OBJECT
public:
    static ApiBaseUrlOverrideChanges &instance();

signals:
    void changed();
};

// Further API addresses an administrator added on this device ("admin_custom_api_servers", a JSON array).
class CustomApiServers
{
public:
    static inline const QString kPreferenceKey = QStringLiteral("admin_custom_api_servers");

    static void preload();
    static QStringList urls();
    // The normalised address added (or already present), or none when `raw` is not a usable address.
    static std::optional<QString> add(const QString &raw);
    static void remove(const QString &raw);
    // Trimmed, http or https with a host, "/" appended; none otherwise.
    static std::optional<QString> normalise(const QString &raw);

    struct State {
        QStringList urls;
        bool loaded = false;
    };

private:
    static QStringList decode(const std::optional<QString> &text);
    static void persist();
};

// The API base address in force.
class AppConfig
{
public:
    // The pool's current origin, or its fallback origin before one was drawn.
    static QString defaultApiBaseUrl();
    // The override when set, else defaultApiBaseUrl().
    static QString apiBaseUrl();
};
