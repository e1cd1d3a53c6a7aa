/*
 * Reads the arguments once from left to right into a CommandLine, and returns at the first one
 * that is wrong. Options that take a value move the loop's index past it, and whatever is not an
 * option falls through to the picture's name. Conflicts between options are checked after the
 * loop, so the order in which they were given does not matter.
 */
#include "player/command_line.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "cli/quoted_name.h"
#include "cli/usage.h"

namespace {

bool Is(const char* argument, const char* a, const char* b) {
  return std::strcmp(argument, a) == 0 || std::strcmp(argument, b) == 0;
}

// lstat does not follow links, so a symbolic link counts as a file even when its target is gone.
bool FileExists(const char* name) {
  struct stat facts {};
  return lstat(name, &facts) == 0;
}

CommandLine UsageError(std::string error) {
  CommandLine line;
  line.answer = CommandLineAnswer::kUsageError;
  line.error = std::move(error);
  return line;
}

// The value of an option given as "--name VALUE" or "--name=VALUE", or
// null when the argument is not that option; missing is set when the
// value is not there.
const char* OptionValue(const char* name, int argc, const char* const* argv, int& i, bool& missing) {
  const char* argument = argv[i];
  std::size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0) return nullptr;
  if (argument[length] == '=') return argument + length + 1;
  // The name goes on, as in "--picturesque" for "--pictures", so this is some other argument.
  if (argument[length] != '\0') return nullptr;
  missing = i + 1 == argc;
  // With no value left the argument itself is returned: null would tell the caller that this is
  // another option, and missing would go unread. Otherwise i moves to the value, and the caller's
  // loop then steps past it.
  return missing ? argument : argv[++i];
}

}  // namespace

// id is written only on success.
bool ParseWindowId(const char* text, unsigned long& id) {
  // X11 resource ids have 29 bits; 0 is None.
  std::uint64_t value = 0;
  if (!ParseWholeNumberOrHex(text, 1, 0x1FFFFFFF, value)) return false;
  id = static_cast<unsigned long>(value);
  return true;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc == 2 && Is(argv[1], "-h", "--help")) line.answer = CommandLineAnswer::kHelp;
  if (argc == 2 && Is(argv[1], "-V", "--version")) line.answer = CommandLineAnswer::kVersion;
  if (line.answer != CommandLineAnswer::kPlay) return line;

  PlayerOptions& options = line.options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // An empty argument does not begin with '-', so it counts as a picture's name; that is why
    // pictureNamed is kept apart from an empty picture.
    if (!optionsEnded && argument[0] == '-') {
      if (std::strcmp(argument, "--") == 0) {
        optionsEnded = true;
        continue;
      }
      // The 7 here and below is the length of "--seed=".
      bool seedWithValue = std::strncmp(argument, "--seed=", 7) == 0;
      if (seedWithValue || Is(argument, "-s", "--seed")) {
        if (!seedWithValue && i + 1 == argc) return UsageError(OptionNeedsValue(argument));
        const char* value = seedWithValue ? argument + 7 : argv[++i];
        std::string error;
        if (!ReadWholeOption("seed", value, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), options.seed,
                             error))
          return UsageError(error);
        options.seeded = true;
        continue;
      }
      bool missing = false;
      // OptionValue may advance i, but argument still points at the option, so the error names the
      // option and not its value.
      if (const char* value = OptionValue("--window-id", argc, argv, i, missing)) {
        if (missing) return UsageError(OptionNeedsValue(argument));
        if (!ParseWindowId(value, options.windowId))
          return UsageError(InvalidValue("window id", value, "decimal, or hexadecimal after 0x"));
        options.windowGiven = true;
        continue;
      }
      if (const char* value = OptionValue("--pictures", argc, argv, i, missing)) {
        if (missing) return UsageError(OptionNeedsValue(argument));
        // An empty folder has to be refused here, because the check after the loop takes an empty
        // string to mean that the option was not given.
        if (*value == '\0') return UsageError("option '--pictures' needs a folder");
        options.pictures = value;
        continue;
      }
      // These must match exactly: "--loop=1" is no flag and goes on to the checks below.
      bool* flag = std::strcmp(argument, "--fullscreen") == 0    ? &options.fullscreen
                   : std::strcmp(argument, "--loop") == 0        ? &options.loop
                   : std::strcmp(argument, "--any-picture") == 0 ? &options.anyPicture
                   : std::strcmp(argument, "--root") == 0        ? &options.root
                                                                 : nullptr;
      if (flag != nullptr) {
        *flag = true;
        continue;
      }
      // Standing alone, these were answered before the loop, so here there are other arguments
      // beside them.
      if (Is(argument, "-h", "--help") || Is(argument, "-V", "--version"))
        return UsageError("option " + QuotedName(argument) + " stands alone");
      if (!FileExists(argument)) return UsageError(UnknownOption(argument));
      // A picture whose name looks like an option.
    }
    // Only the first name is stored; later ones pass through here without effect.
    if (!options.pictureNamed) options.picture = argument;
    options.pictureNamed = true;
  }
  if (options.windowGiven && options.root) return UsageError("options '--window-id' and '--root' name two windows");
  if (options.fullscreen && (options.windowGiven || options.root))
    return UsageError("option '--fullscreen' is for a window of embers' own");
  if (!options.pictures.empty() && options.pictureNamed)
    return UsageError("option '--pictures' plays a folder in place of a picture: name one or the other");
  return line;
}
