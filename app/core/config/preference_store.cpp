/*
 * Stores typed preferences as prefixed text in a single QSettings object that every method works
 * on. A setter puts the kind's prefix before the value's text; the matching getter has payload()
 * check and strip that prefix, then parses the rest. The constructor creates the directory and
 * turns an error reported by QSettings into an exception. Later changes go to QSettings, and
 * sync() or the destructor pushes them to the file.
 */
#include "core/config/preference_store.h"

#include "core/platform/app_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

// Each value is kept as text with a one-letter kind in front ("b:true", "i:42", "d:0.5", "s:text",
// "l:[\"a\",\"b\"]"), so a value reads back with exactly the kind it was written with; INI on its own
// cannot tell a bool from the string "true" or a one-element list from a string.
namespace {

constexpr QLatin1String kBool("b:");
constexpr QLatin1String kInt("i:");
constexpr QLatin1String kDouble("d:");
constexpr QLatin1String kString("s:");
constexpr QLatin1String kList("l:");

// An absent key and a value of another kind both give nullopt. Stored "i:42" yields "42" when
// asked for with kInt and nothing with kString.
std::optional<QString> payload(const QSettings &settings, const QString &key, QLatin1String kind)
{
    const QVariant raw = settings.value(key);
    if (!raw.isValid())
        return std::nullopt;
    const QString text = raw.toString();
    if (!text.startsWith(kind))
        return std::nullopt;
    return text.mid(kind.size());
}

} // namespace

PreferenceStore::PreferenceStore(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath()))
        throw PreferenceStoreError("cannot create the directory " + info.absolutePath().toStdString());
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // Probe writability now: a store that silently drops every write would lose the user's settings.
    m_settings->setValue(QStringLiteral("__probe"), QStringLiteral("s:"));
    m_settings->remove(QStringLiteral("__probe"));
    m_settings->sync();
    // QSettings records failures in status() rather than throwing, so the status is read after the
    // sync.
    if (m_settings->status() != QSettings::NoError)
        throw PreferenceStoreError("cannot write the preference file " + filePath.toStdString());
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
PreferenceStore::~PreferenceStore()
{
    if (m_settings)
        m_settings->sync();
}

QString PreferenceStore::defaultFilePath()
{
    return appDataDirectory() + QStringLiteral("/preferences.ini");
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    return payload(*m_settings, key, kString);
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const auto text = payload(*m_settings, key, kBool);
    if (!text)
        return std::nullopt;
    // Any text other than exactly "true" reads as false; unlike the numeric getters, there is no
    // nullopt for text that does not parse.
    return *text == QLatin1String("true");
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto text = payload(*m_settings, key, kInt);
    if (!text)
        return std::nullopt;
    // The flag separates a stored 0 from a failed parse: "i:0" gives 0, while "i:12x" or a number
    // beyond 64 bits gives nullopt.
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto text = payload(*m_settings, key, kDouble);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto text = payload(*m_settings, key, kList);
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Text that is not a JSON array gives nullopt, whereas "l:[]" gives an empty list. An element
    // that is not a string becomes an empty string, so positions are kept.
    if (!doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &v : doc.array())
        out.append(v.toString());
    return out;
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    // An empty value is stored as "s:", so it reads back as an empty string and not as absent.
    m_settings->setValue(key, kString + value);
}

void PreferenceStore::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, kBool + (value ? QLatin1String("true") : QLatin1String("false")));
}

void PreferenceStore::setInt(const QString &key, qint64 value)
{
    m_settings->setValue(key, kInt + QString::number(value));
}

void PreferenceStore::setDouble(const QString &key, double value)
{
    // 17 significant digits are enough for any finite double to read back as the same value; fewer
    // could change its last bits.
    m_settings->setValue(key, kDouble + QString::number(value, 'g', 17));
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    m_settings->setValue(key,
                         kList + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value))
                                                       .toJson(QJsonDocument::Compact)));
}

// Looks at the key alone, not the kind: it can be true while a typed getter answers nullopt.
bool PreferenceStore::containsKey(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList PreferenceStore::keys() const
{
    return m_settings->allKeys();
}

// QSettings also removes the keys below this one ("a" takes "a/b" with it), and an empty key
// removes everything.
void PreferenceStore::remove(const QString &key)
{
    m_settings->remove(key);
}

void PreferenceStore::clear()
{
    m_settings->clear();
}

void PreferenceStore::sync()
{
    m_settings->sync();
}

QString PreferenceStore::filePath() const
{
    return m_settings->fileName();
}
