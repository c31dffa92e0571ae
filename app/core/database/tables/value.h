#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

// One field of a companion: absent (not written at all), present with a value, or present with NULL.
//
//     companion.title = QStringLiteral("x");   // present with a value
//     companion.customTitle = std::nullopt;    // present with NULL (refused by validation for NOT NULL columns)
//     companion.customTitle = {};              // absent again
//
// An absent field leaves the column out of the statement: an insert gets the column default (or NULL, or the
// next row id), an update keeps the stored value.
template <typename T>
class Value
{
public:
    Value() = default;
    Value(std::nullopt_t) : m_state(State::Null) {}
    Value(const T &v) : m_state(State::Present), m_value(v) {}
    Value(T &&v) : m_state(State::Present), m_value(std::move(v)) {}
    // An optional maps to present-null or present-value (never absent).
    Value(const std::optional<T> &v) : m_state(v ? State::Present : State::Null), m_value(v.value_or(T{})) {}
    // From another type (a literal, a number of another width): only when written out, `Value<qint64>(1)`,
    // so a narrowing or surprising conversion never slips in through an assignment.
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<T, U &&>
                                          && !std::is_same_v<std::decay_t<U>, T>
                                          && !std::is_same_v<std::decay_t<U>, Value>
                                          && !std::is_same_v<std::decay_t<U>, std::nullopt_t>
                                          && !std::is_same_v<std::decay_t<U>, std::optional<T>>>>
    explicit Value(U &&v) : m_state(State::Present), m_value(std::forward<U>(v))
    {
    }

    static Value absent() { return Value(); }
    static Value null() { return Value(std::nullopt); }

    bool isPresent() const { return m_state != State::Absent; }
    bool isAbsent() const { return m_state == State::Absent; }
    // Present with NULL.
    bool isNull() const { return m_state == State::Null; }
    bool hasValue() const { return m_state == State::Present; }
    // The value; only meaningful when hasValue().
    const T &value() const { return m_value; }
    std::optional<T> toOptional() const { return hasValue() ? std::optional<T>(m_value) : std::nullopt; }

    bool operator==(const Value &other) const
    {
        return m_state == other.m_state && (m_state != State::Present || m_value == other.m_value);
    }
    bool operator!=(const Value &other) const { return !(*this == other); }

private:
    enum class State { Absent, Null, Present };
    State m_state = State::Absent;
    T m_value{};
};
