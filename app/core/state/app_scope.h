#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

class Clock;
class PreferenceStore;
class SecureStore;

// The application scope: owns the process-wide services ("X.instance" elsewhere is X::instance(), which asks
// the current scope). A service is created on first use by its factory and lives as long as the scope.
// Tests build their own scope (ScopedAppScope) and inject fakes with set<T>() before the code under test
// asks for them.
//
// A service type T is created with `T::create(AppScope&)` when it declares one, else with `new T()`.
//
// While the scope is being reset nothing new is made: a service that asks for one that is gone (or never
// was) while it shuts down gets AppScopeError instead of a fresh instance that would outlive the reset.
class AppScopeError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class AppScope
{
public:
    AppScope();
    ~AppScope();
    AppScope(const AppScope &) = delete;
    AppScope &operator=(const AppScope &) = delete;

    // The scope in force: the innermost ScopedAppScope, else the process scope.
    static AppScope &instance();

    template <class T>
    T &get()
    {
        const std::type_index key(typeid(T));
        auto it = m_services.find(key);
        if (it == m_services.end()) {
            refuseWhileResetting(typeid(T).name());
            std::shared_ptr<void> made = makeService<T>();
            it = m_services.emplace(key, Entry{std::move(made), m_nextOrder++}).first;
        }
        return *static_cast<T *>(it->second.ptr.get());
    }

    template <class T>
    bool has() const
    {
        return m_services.count(std::type_index(typeid(T))) != 0;
    }

    // The instance of T when one exists, without creating it.
    template <class T>
    T *find() const
    {
        const auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : static_cast<T *>(it->second.ptr.get());
    }

    // Installs (or replaces) the instance of T; the scope owns it from now on.
    template <class T>
    void set(std::unique_ptr<T> service)
    {
        refuseWhileResetting(typeid(T).name());
        m_services[std::type_index(typeid(T))] = Entry{std::shared_ptr<void>(service.release(), [](void *p) {
                                                           delete static_cast<T *>(p);
                                                       }),
                                                       m_nextOrder++};
    }

    // The well-known services of the foundation.
    Clock &clock();
    PreferenceStore &prefs();
    SecureStore &secureStore();

    // Destroys every service, newest first; each one is destroyed while the older ones are still there, so a
    // service may use older ones while it shuts down.
    void reset();
    bool isResetting() const { return m_resetting; }

private:
    template <class T>
    static auto makeServiceImpl(AppScope &scope, int) -> decltype(T::create(scope), std::shared_ptr<void>())
    {
        std::unique_ptr<T> made = T::create(scope);
        return std::shared_ptr<void>(made.release(), [](void *p) { delete static_cast<T *>(p); });
    }
    template <class T>
    static std::shared_ptr<void> makeServiceImpl(AppScope &, long)
    {
        return std::shared_ptr<void>(new T(), [](void *p) { delete static_cast<T *>(p); });
    }
    template <class T>
    std::shared_ptr<void> makeService()
    {
        return makeServiceImpl<T>(*this, 0);
    }

    void refuseWhileResetting(const char *typeName) const;

    struct Entry {
        std::shared_ptr<void> ptr;
        quint64 order = 0;
    };
    std::unordered_map<std::type_index, Entry> m_services;
    quint64 m_nextOrder = 0;
    bool m_resetting = false;

    friend class ScopedAppScope;
};

// Makes a fresh scope the current one for its lifetime (tests). Nested scopes stack.
class ScopedAppScope
{
public:
    ScopedAppScope();
    ~ScopedAppScope();
    AppScope &scope() { return m_scope; }

private:
    AppScope m_scope;
    AppScope *m_previous = nullptr;
};
