#pragma once

#include <QList>
#include <QString>
#include <stdexcept>

// Errors of the table code. All of them are raised before any SQL runs (validation) or while turning stored or
// JSON values into row objects; none of them leaves anything half-written.
class TableError : public std::runtime_error
{
public:
    explicit TableError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One field that failed the check before a write, under its member name (lower camel case).
struct FieldFailure
{
    enum class Reason { RequiredMissing, NullNotAllowed };
    QString member;
    Reason reason;

    QString reasonText() const;
    bool operator==(const FieldFailure &other) const = default;
};

struct ValidationResult
{
    QList<FieldFailure> failures;

    bool isValid() const { return failures.isEmpty(); }
    QStringList failingMembers() const;
};

// A write refused by validation: names the rejected object and every failing field with its reason.
class InvalidDataError : public TableError
{
public:
    InvalidDataError(const QString &objectText, const QList<FieldFailure> &failures);
    const QList<FieldFailure> &failures() const { return m_failures; }
    QStringList failingMembers() const;

private:
    QList<FieldFailure> m_failures;
};

// A stored value that cannot become its field (NULL or missing in a NOT NULL column, text in a number column).
class RowReadError : public TableError
{
public:
    using TableError::TableError;
};

// A JSON form that cannot become a row (missing non-nullable date-time or list, wrong JSON type, bad date text).
class JsonReadError : public TableError
{
public:
    using TableError::TableError;
};
