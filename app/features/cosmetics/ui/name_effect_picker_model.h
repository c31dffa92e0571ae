#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The name-effect picker: the reader's nickname, emoji and worn effect from the profile, the effects under
// their group headings, and wearing at once. A tap replaces the pending choice; one save runs at a time and,
// when it ends, the newest choice is sent if it differs from the one sent, so a burst of taps costs at most
// two saves. A failed save with no newer choice shows `saveFailed` and falls back to the profile's effect.
class NameEffectPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString avatarEmoji READ avatarEmoji NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool belowFull READ belowFull NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
public:
    // Sends an effect id to the profile ("" takes it off); the profile notifier's by default.
    using Sender = std::function<QCoro::Task<>(QString effectId)>;

    explicit NameEffectPickerModel(QObject *parent = nullptr);
    ~NameEffectPickerModel() override;

    QString nickname() const;
    QString avatarEmoji() const;
    QString selectedId() const;
    bool belowFull() const;
    // [{ group, label, effects: [{ id, label }] }] in the picker's order.
    QVariantList groups() const;

    void setSender(Sender sender) { m_send = std::move(sender); }
    // The sheet closed: a save under way finishes, but nothing more is sent or shown.
    Q_INVOKABLE void close() { m_shown = false; }
    // "" for none.
    Q_INVOKABLE void pick(const QString &effectId);
    QCoro::Task<> wear(std::optional<QString> choice);
    bool saving() const { return m_saving; }

signals:
    void changed();
    void saveFailed(const QString &message);

private:
    QString currentEffect() const;

    Sender m_send;
    std::optional<QString> m_pending;
    bool m_hasPending = false;
    bool m_saving = false;
    bool m_shown = true;
};
