// The netmail results report: the message that carries the results of an unattended run to
// the operator, and the header values the CostWatch messages share with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/billing.h"
#include "core/clock.h"
#include "run/run_state.h"

inline constexpr std::string_view kReportToName = "DIALFEE user";
inline constexpr std::string_view kReportFromName = "DIALFEE";
inline constexpr std::string_view kResultsSubject = "Results of cost calculation from DIALFEE";
/// Private + Local + HoldForPickup.
inline constexpr std::uint16_t kReportAttributes = 0x0301;

/// Starts a message with the header every report message shares: the netmail directory,
/// addressed to the settings' mail address from DefaultOrigin, the names and attributes
/// above and the given subject. False when it could not be started.
bool StartReportMessage(std::string_view subject);
/// Notes for the run's closing lines that a message could not be written to the netmail
/// directory, and why: one plain line on standard error, printed when the program ends,
/// after the screen has left full-screen mode.
void ReportNetmailFailure();

/// The message body, one item per PutMessageText call, each with its own line end. now is
/// the date and time of item 4 and of the greetings.
std::vector<std::string> NetmailReportItems(const PassResults& results, const RunState& state,
                                            const ClockReading& now);

/// Starts the message in the netmail directory, addressed from the settings, and writes the
/// body. False when no message came of it: it could not be started (nothing is written
/// then) or not be finished. A failed body write is not noticed.
bool SendNetmailReport(const PassResults& results);
