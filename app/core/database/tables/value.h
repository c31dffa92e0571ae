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
// True when a U becomes a T without a word: the same type, or a number T holds without loss.
template <typename U, typename T>
constexpr bool valueImplicitlyFrom()
{
    using From = std::remove_cvref_t<U>;
    if constexpr (std::is_same_v<From, T>)
        return true;
    else if constexpr (std::is_arithmetic_v<From> && std::is_arithmetic_v<T>
                       && (!std::is_same_v<From, bool> || std::is_same_v<T, bool>))
        return requires(From from) { T{from}; }; // list-initialisation refuses every narrowing
    else
        return false;
}

template <typename T>
class Value
{
public:
    Value() = default;
    Value(std::nullopt_t) : m_state(State::Null) {}
    // From a T itself, or from a number that T holds without loss (an int for a Value<qint64>). Nothing else
    // converts silently: not a double into a Value<qint64>, an int or a pointer into a Value<bool>, a literal
    // into a Value<QString>.
    template <typename U, std::enable_if_t<valueImplicitlyFrom<U, T>(), int> = 0>
    Value(U &&v) : m_state(State::Present), m_value(std::forward<U>(v))
    {
    }
    // An optional maps to present-null or present-value (never absent).
    Value(const std::optional<T> &v) : m_state(v ? State::Present : State::Null), m_value(v.value_or(T{})) {}
    // From any other type T can be made of: only when written out, `Value<qint64>(3.0)`,
    // `Value<QString>(QLatin1String("x"))`, so a narrowing or surprising conversion never slips in.
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<T, U &&> && !valueImplicitlyFrom<U, T>()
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
