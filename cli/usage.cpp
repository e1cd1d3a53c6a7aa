#include "cli/usage.h"

#include <cstdio>

int ReportUsageError(std::string_view program, std::string_view message) {
  std::string text = std::string(program) + ": " + std::string(message) + "\nTry '" + std::string(program) +
                     " --help' for more information.\n";
  std::fputs(text.c_str(), stderr);
  return kUsageErrorStatus;
}

std::string InvalidValue(std::string_view what, std::string_view given, std::string_view accepted) {
  return "invalid " + std::string(what) + " '" + std::string(given) + "' (" + std::string(accepted) + ")";
}

std::string UnknownOption(std::string_view option) { return "unknown option '" + std::string(option) + "'"; }

std::string OptionNeedsValue(std::string_view option) { return "option '" + std::string(option) + "' needs a value"; }
