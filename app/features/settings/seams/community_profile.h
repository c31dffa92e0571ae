#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class AppScope;

// The reader's public community profile as the account screen edits it.
struct CommunityProfile {
    QString nickname;    // empty when none
    QString avatarEmoji; // empty when none
    QDateTime createdAt;
    QString nameEffect; // empty when none
    QString shownAvatar; // the avatar art shown beside the name; empty when none
    QString shownFrame;  // the avatar frame shown; empty when none
    bool operator==(const CommunityProfile &) const = default;
};

// Why a profile save failed.
struct ProfileSaveError {
    enum Kind { nicknameTaken, invalid, other };
    Kind kind = other;
    // The server's explanation for `invalid` ("Invalid profile" when it gave none).
    QString message;
};

// Why a public nickname is refused (a fixed English text), or none when it is acceptable: trimmed, not normalised
// (a letter typed as a base and a combining mark is refused, as the service refuses it), 3 to 32 UTF-16 units of
// letters and numbers of any script, "_" and "-".
std::optional<QString> validateNickname(const QString &text);

// The profile, the avatar picker and the cosmetics rows of the community and cosmetics areas, which this build
// does not hold yet. Absent state: the profile cannot be had (status failed), nothing is saved, the picker does
// not open and neither name effects nor the wardrobe are offered. Those areas fill it with AppScope::set.
class CommunityProfileSource : public QObject
{
    Q_OBJECT
public:
    static CommunityProfileSource &instance();
    static std::unique_ptr<CommunityProfileSource> create(AppScope &);
    ~CommunityProfileSource() override = default;

    enum class Status { loading, loaded, failed };
    virtual Status status() const { return Status::failed; }
    virtual CommunityProfile profile() const { return {}; }
    // Loads the profile again.
    virtual void reload() {}
    // Stores the given fields (none leaves one unchanged); none on success, the new profile then published.
    virtual QCoro::Task<std::optional<ProfileSaveError>> save(std::optional<QString> /*emoji*/,
                                                              std::optional<QString> /*nickname*/)
    {
        co_return ProfileSaveError{ProfileSaveError::other, {}};
    }
    // Opens the emoji picker on `current`; the chosen emoji, or none when dismissed.
    virtual QCoro::Task<std::optional<QString>> pickAvatar(QString /*current*/) { co_return std::nullopt; }

    virtual bool nameEffectsOffered() const { return false; }
    // The display name of the worn name effect; empty for none.
    virtual QString nameEffectLabel(const QString & /*id*/) const { return {}; }
    // The reader switched name effects off: a chosen effect is kept but not in force.
    virtual bool nameEffectPaused() const { return false; }
    virtual void openNameEffectPicker() {}
    virtual bool wardrobeOffered() const { return false; }
    // The display name of the worn frame, else of the worn avatar art; empty when nothing is worn.
    virtual QString wornItemName() const { return {}; }
    // The ids of the frame and of the avatar art the reader wears, each empty unless cosmetics are on, the profile
    // has loaded and the bundled cosmetics list the id.
    virtual QString wornFrameId() const { return {}; }
    virtual QString wornAvatarId() const { return {}; }
    virtual void openWardrobe() {}

signals:
    void changed();

protected:
    CommunityProfileSource() = default;
};
