#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// The key/value preference store: snake-case keys, typed values (string, bool, int, double, string list).
// Backed by QSettings in INI form in the application-data directory ("preferences.ini"). A getter answers
// std::nullopt when the key is absent or holds a value of another kind.
class PreferenceStore
{
public:
    // Opens (creating when missing) the store file. Throws PreferenceStoreError when the file cannot be
    // created or written.
    explicit PreferenceStore(const QString &filePath);
    ~PreferenceStore();

    // The store file inside the application-data directory.
    static QString defaultFilePath();

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);

    bool containsKey(const QString &key) const;
    QStringList keys() const;
    void remove(const QString &key);
    void clear();
    // Writes pending changes to disk now (they are also written on destruction).
    void sync();

    QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

class PreferenceStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
