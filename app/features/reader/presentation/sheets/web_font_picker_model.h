#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ReaderPrefsNotifier;
class PreferenceStore;

// The web-font picker's state: the settled search (300 ms after the last keystroke, trimmed and in lower case),
// the filtered families, the selected family, the recents (only families the catalogue knows) and whether the
// machine looked offline when the sheet opened. Applying writes "gf:<family>" and then the recents.
class WebFontPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QStringList families READ families NOTIFY queryChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY queryChanged)
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QStringList recents READ recents NOTIFY recentsChanged)
    Q_PROPERTY(bool showRecents READ showRecents NOTIFY recentsChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)

public:
    static constexpr int kDebounceMs = 300;

    explicit WebFontPickerModel(QObject *parent = nullptr);
    ~WebFontPickerModel() override;

    // Dependencies (defaults: the application's notifier and preference store).
    void setNotifier(ReaderPrefsNotifier *notifier);
    void setStore(PreferenceStore *store);

    QString query() const { return m_query; }
    QStringList families() const;
    QString noMatchText() const;
    QString selected() const { return m_selected; }
    QStringList recents() const { return m_recents; }
    bool showRecents() const { return !m_recents.isEmpty() && m_query.isEmpty(); }
    bool offline() const { return m_offline; }

    // Reads the current font, the recents and the connectivity once; call when the sheet opens.
    Q_INVOKABLE void open();
    // Every change of the search field.
    Q_INVOKABLE void textChanged(const QString &text);
    Q_INVOKABLE void select(const QString &family);
    // Writes the font and then the recents; `closeRequested` follows. Nothing without a selection.
    Q_INVOKABLE void apply();

signals:
    void queryChanged();
    void selectedChanged();
    void recentsChanged();
    void offlineChanged();
    void closeRequested();

private:
    ReaderPrefsNotifier &notifier() const;
    PreferenceStore &store() const;

    QPointer<ReaderPrefsNotifier> m_notifier;
    PreferenceStore *m_store = nullptr;
    QString m_text;
    QString m_query;
    QString m_selected;
    QStringList m_recents;
    bool m_offline = false;
    quint64 m_searchGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
