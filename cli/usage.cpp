/*
 * Words usage errors and prints them. The builders only return text, with what the user typed put
 * through QuotedName; ReportUsageError prints message as it gets it, so any quoting has to happen
 * before the call.
 */
#include "cli/usage.h"

#include <cstdio>

#include "cli/quoted_name.h"

int ReportUsageError(std::string_view program, std::string_view message) {
  // Joined first so that both lines go out in one write call.
  std::string text = std::string(program) + ": " + std::string(message) + "\nTry '" + std::string(program) +
                     " --help' for more information.\n";
  std::fputs(text.c_str(), stderr);
  return kUsageErrorStatus;
}

std::string InvalidValue(std::string_view what, std::string_view given, std::string_view accepted) {
  return "invalid " + std::string(what) + " " + QuotedName(given) + " (" + std::string(accepted) + ")";
}

std::string UnknownOption(std::string_view option) { return "unknown option " + QuotedName(option); }

std::string OptionNeedsValue(std::string_view option) { return "option " + QuotedName(option) + " needs a value"; }

std::string UnexpectedArgument(std::string_view argument) { return "unexpected argument " + QuotedName(argument); }
