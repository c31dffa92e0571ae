#pragma once

#include "features/glossary/domain/term_rule.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

// A portable bundle of find-and-replace rules: the term rules of one novel or the speech pronunciation rules.
// Its rules have the term rules' four fields and JSON form.
enum class RulePackKind { pronunciation, term };
QString rulePackKindWire(RulePackKind kind);
std::optional<RulePackKind> rulePackKindFromWire(const QString &wire);

using RulePackRule = TermRule;

struct RulePackNovel {
    QString key;
    QString title;
    static std::optional<RulePackNovel> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RulePackNovel &) const = default;
};

enum class RulePackError { notJson, notAPack, unsupportedVersion, empty };

struct RulePackDiff {
    QList<RulePackRule> newRules;
    QList<RulePackRule> duplicates; // same pattern and replacement ("already saved")
    int conflicts = 0;              // same pattern, another replacement
    bool isNoOp() const { return newRules.isEmpty() && conflicts == 0; }
};

struct RulePack;
struct RulePackParsed;
using RulePackParseResult = std::variant<RulePackParsed, RulePackError>;

struct RulePack {
    static constexpr int kMaxRules = 300;
    static constexpr int kMaxRuleText = 200;
    // Larger pasted text or files are refused before parsing.
    static constexpr qsizetype kMaxTextBytes = 1024 * 1024;

    RulePackKind kind = RulePackKind::term;
    QList<RulePackRule> rules;
    QString name;
    QString lang;
    QString engine;
    QString author;
    std::optional<RulePackNovel> novel;

    // Finds the pack between the first "{" and the last "}" of any text; bad entries are dropped and counted.
    // Never throws.
    static RulePackParseResult parse(const QString &text);
    QJsonObject toJson() const;
    // Indented JSON (copied text and files); links carry the compact form.
    QString encode() const;
    QByteArray encodeCompact() const;
    RulePackDiff diffAgainst(const QList<RulePackRule> &existing) const;
    bool operator==(const RulePack &) const = default;
};

struct RulePackParsed {
    RulePack pack;
    int dropped = 0;
};
