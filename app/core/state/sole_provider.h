#pragma once

#include "core/logging/log.h"

#include <QString>
#include <functional>
#include <utility>

// A question that has one answerer by nature (a novel's text rules, whether a chapter has a note): one area
// installs the provider and callers ask it. A second installation while one is held is refused loudly (a log
// line, and an assertion in a debug build) instead of silently replacing the first answerer. Events that
// several areas may hear are signals, not this.
template <typename Signature>
class SoleProvider;

template <typename R, typename... Args>
class SoleProvider<R(Args...)>
{
public:
    using Function = std::function<R(Args...)>;

    explicit SoleProvider(const char *name) : m_name(name) {}
    SoleProvider(const SoleProvider &) = delete;
    SoleProvider &operator=(const SoleProvider &) = delete;

    // Installs the provider; false (and the first one kept) while another is installed.
    bool install(Function provider)
    {
        if (m_provider && provider) {
            logLine(QStringLiteral("Hooks"),
                    QStringLiteral("a second provider of %1 was refused; the first stays").arg(QLatin1String(m_name)));
            Q_ASSERT_X(false, m_name, "a second provider was installed");
            return false;
        }
        m_provider = std::move(provider);
        return true;
    }
    // Removes the provider (its owner goes, or a test ends); callers then get the inert answer.
    void reset() { m_provider = nullptr; }

    explicit operator bool() const { return bool(m_provider); }
    R operator()(Args... args) const { return m_provider(std::forward<Args>(args)...); }
    const Function &function() const { return m_provider; }

private:
    const char *m_name;
    Function m_provider;
};
