#pragma once

#include "core/shortcuts/shortcuts.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The keyboard shortcuts screen's state: the filter, the action being edited (adding, or replacing one of its
// chords), a pending conflict and a refused chord. Every change goes through the bindings notifier.
class ShortcutEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // [{group: "reading"|"listening"|"app", labelKey, actions: [row...]}] for the groups with matches. A row:
    // {id, labelKey, customised, chords: [{label, parts}], editing, replacingIndex (-1 when adding),
    //  conflictChord, conflictLabelKey, reservedChord}.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool canRestoreDefaults READ canRestoreDefaults NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    // The first chord of "Keyboard shortcuts", or "—" when it has none.
    Q_PROPERTY(QString showShortcutsLabel READ showShortcutsLabel NOTIFY changed)
public:
    explicit ShortcutEditor(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList groups() const;
    bool canRestoreDefaults() const;
    bool recording() const { return m_recording.has_value(); }
    QString showShortcutsLabel() const;

    // Edits `actionId`: replacing its chord at `chordIndex`, or adding one (-1).
    Q_INVOKABLE void startRecording(const QString &actionId, int chordIndex = -1);
    Q_INVOKABLE void stopRecording();
    // A key press while editing; every press is handled while editing (false when not editing).
    Q_INVOKABLE bool recordKey(int key, int modifiers, bool autoRepeat);
    Q_INVOKABLE void confirmReplace();
    Q_INVOKABLE void removeChord(const QString &actionId, int chordIndex);
    Q_INVOKABLE void resetAction(const QString &actionId);
    Q_INVOKABLE void restoreDefaults();

    // Whether the action matches the filter: its label (in `label`) or one of its chords' labels.
    static bool matches(const QString &query, const QString &label, const QList<ShortcutChord> &chords);
    // The label the filter compares (the English catalogue text when no translation is loaded).
    std::function<QString(const char *labelKey)> labelOf;

signals:
    void changed();

private:
    struct Recording
    {
        AppShortcut shortcut;
        std::optional<ShortcutChord> replacing;
    };
    std::optional<Recording> m_recording;
    std::optional<std::pair<ShortcutChord, AppShortcut>> m_conflict;
    std::optional<ShortcutChord> m_reserved;
    QString m_query;
};
