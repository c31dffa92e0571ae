#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

// A site recipe: data that tells how to cut a chapter out of a page, never code. The document:
//   {"host", "version", "fetch": "http"|"webview", "wait_for", "container", "body", "remove": [...],
//    "title", "next", "prev"}
// Selectors use a small CSS subset: tag, #id, .class, [attr], [attr=value] (quoted or not), "*", compound
// forms of these, the descendant (space) and child (>) combinators and comma groups.
struct ClientRecipe {
    QString host;
    int version = 1;
    QString fetch = QStringLiteral("http");
    std::optional<QString> waitFor;
    QString container;
    QString body; // empty: the container's whole text
    QStringList remove;
    QString title;
    QString next;
    QString prev;

    // Throws RecipeFailure("bad_recipe") for a document without host or container or with wrong types.
    static ClientRecipe fromJson(const QJsonObject &json);
    // "recipe:<host>:<version>", the content-source tag of a chapter cut by this recipe.
    QString sourceTag() const { return QStringLiteral("recipe:%1:%2").arg(host).arg(version); }
};

struct RecipeBodyResult {
    QString text;
    QString title;
    std::optional<QString> nextUrl;
    std::optional<QString> prevUrl;
};

class RecipeFailure : public std::runtime_error
{
public:
    RecipeFailure(const QString &reason, const QString &detail = {})
        : std::runtime_error((reason + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)).toStdString()),
          reason(reason), detail(detail)
    {
    }
    QString reason;
    QString detail;
};

// Runs a recipe over a page. Fails with RecipeFailure: "container_missing" when the container is not found,
// "too_short" when the text is shorter than `minChars`, "bad_selector" for a selector outside the subset.
// Next and previous links are resolved against `pageUrl` and kept only when they are http or https.
RecipeBodyResult runRecipe(const ClientRecipe &recipe, const QString &html, const QString &pageUrl, int minChars = 0);

struct GumboInternalOutput;
struct GumboInternalOptions;

// A page parsed once, for several recipes (or probes) over the same HTML. Safe to use on any one thread.
class RecipePage
{
public:
    explicit RecipePage(const QString &html);
    ~RecipePage();
    RecipePage(const RecipePage &) = delete;
    RecipePage &operator=(const RecipePage &) = delete;

    // runRecipe over this page.
    RecipeBodyResult run(const ClientRecipe &recipe, const QString &pageUrl, int minChars = 0) const;

private:
    QByteArray m_utf8;
    std::unique_ptr<GumboInternalOptions> m_options;
    GumboInternalOutput *m_output = nullptr;
};
