#pragma once

#include <QString>

#include <memory>
#include <type_traits>

class QVariant;
struct L10nLanguageData;
struct L10nLanguageState;

// The instructions of a message program (app/l10n/gen/catalogue_<lang>.cpp): 32-bit words, the operand above
// the low 8 bits.
//   Text   (length << 8 | 1), pool offset   a literal piece of the language's text pool
//   Arg    (index << 8 | 2)                  an argument: an int as plain digits, a String as is, an Object by
//                                             its text form
//   Number (index << 8 | 3)                  an int argument in the locale's grouped pattern
//   Plural (index << 8 | 4), form mask, the start of each form present (zero, one, two, few, many, other order),
//          the continuation after the plural
//   End    0                                 ends a message and each plural form
enum class L10nOp : quint32 { End = 0, Text = 1, Arg = 2, Number = 3, Plural = 4 };

// One argument handed to the catalogue's formatter: an int, a String or an Object (a value shown by its text
// form). It refers to the caller's value, so it lives only for the call.
class L10nArg
{
public:
    enum class Kind : quint8 { Int, String, Object };

    L10nArg(qint64 value) : m_kind(Kind::Int), m_int(value) {}
    L10nArg(const QString &value) : m_kind(Kind::String), m_string(&value) {}
    L10nArg(const QVariant &value) : m_kind(Kind::Object), m_object(&value) {}

    Kind kind() const { return m_kind; }
    qint64 toInt() const { return m_int; }
    const QString &string() const { return *m_string; }
    const QVariant &object() const { return *m_object; }

private:
    Kind m_kind;
    union {
        qint64 m_int;
        const QString *m_string;
        const QVariant *m_object;
    };
};

// The text of a key in the catalogue in force (AppLocalizations::of()).
QString l10nFormatCurrent(quint32 key, const L10nArg *args, int count);

// A key of the catalogue with the types of its arguments, in their declared order (qint64 for an int,
// const QString & for a String, const QVariant & for an Object). Every key is generated as a constant
// L10n::<key> in l10n/gen/keys/<area>.h, so a wrong key or argument fails to compile:
//     label->setText(L10n::libraryCheckForUpdates());
//     status = L10n::ttsSleepChaptersLeft(count);
template <class... Args>
class L10nKey
{
public:
    explicit constexpr L10nKey(quint32 id) : m_id(id) {}
    constexpr quint32 id() const { return m_id; }

    // The text in the language in force.
    QString operator()(Args... args) const
    {
        if constexpr (sizeof...(Args) == 0) {
            return l10nFormatCurrent(m_id, nullptr, 0);
        } else {
            const L10nArg list[] = {L10nArg(args)...};
            return l10nFormatCurrent(m_id, list, int(sizeof...(Args)));
        }
    }

private:
    quint32 m_id;
};

// One language's catalogue: every text of the language, built by one formatter from the language's message
// table. Immutable; screens reach the catalogue in force with AppLocalizations::of() (l10n/localizations.h
// makes and switches catalogues).
class AppLocalizations
{
public:
    explicit AppLocalizations(const L10nLanguageData &data);
    ~AppLocalizations();
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // The two-letter language code of the catalogue ("en", "de", ...): the locale of its plural choices and
    // grouped numbers.
    const QString &localeName() const { return m_localeName; }

    // The catalogue of the language in force.
    static const AppLocalizations &of();

    // The text of a key in this catalogue: catalogue.text(L10n::ttsSleepChaptersLeft, count).
    template <class... Args>
    QString text(const L10nKey<Args...> &key, std::type_identity_t<Args>... args) const
    {
        if constexpr (sizeof...(Args) == 0) {
            return fixedText(key.id());
        } else {
            const L10nArg list[] = {L10nArg(args)...};
            return format(key.id(), list, int(sizeof...(Args)));
        }
    }

    // The formatter behind every key: the key's message with the arguments in their declared order. A fixed
    // text costs no copy. The typed keys always pass the declared arguments; an argument the message names
    // beyond `count` is left out.
    QString format(quint32 key, const L10nArg *args, int count) const;

private:
    // A key without arguments: most are one literal piece, handed out as a view of the pool like a string
    // literal (the pool lives as long as the program), without leaving this header.
    QString fixedText(quint32 key) const
    {
        const quint32 *code = m_program + m_entries[key];
        if (L10nOp(code[0] & 0xffu) == L10nOp::Text && L10nOp(code[2]) == L10nOp::End)
            return QString(QStringPrivate(nullptr, const_cast<char16_t *>(m_pool + code[1]), qsizetype(code[0] >> 8)));
        return format(key, nullptr, 0);
    }

    void append(QString &out, quint32 pc, const L10nArg *args, int count) const;

    const char16_t *m_pool;
    const quint32 *m_program;
    const quint32 *m_entries;
    QString m_localeName;
    std::unique_ptr<L10nLanguageState> m_state;
};
