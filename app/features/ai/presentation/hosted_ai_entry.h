#pragma once

#include <QCoro/QCoroTask>
#include <functional>

// The way to the hosted AI service: chapter text goes there only once the reader agreed, and the agreement is
// asked once (a refusal is not kept, so the question comes again next time).
namespace HostedAiEntry {

// The preference that keeps the agreement.
inline constexpr const char *kConsentKey = "ondrel_ai_consent_v1";
// Asks the reader; true only for an explicit agreement (declined, dismissed or the asking view gone: false).
using AskConsent = std::function<QCoro::Task<bool>()>;

// True when the reader agreed, earlier or now. An unreadable store counts as not yet agreed; an unwritable one
// lets the agreement hold for this call only.
QCoro::Task<bool> ensureConsent(AskConsent ask);
// Makes the hosted preset the provider (model "ondrel", no base address) once consent is given; false without.
QCoro::Task<bool> switchToOndrelAi(AskConsent ask);
// Back to the default provider and model with no base address; the consent stays.
QCoro::Task<> switchFromOndrelAi();

} // namespace HostedAiEntry
