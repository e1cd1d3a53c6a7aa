/*
 * Turns argv into a CommandLine without printing anything or opening a file. Help and version are
 * settled first, and only for a lone argument. Otherwise one pass from left to right fills the
 * options, and the first mistake ends it with a usage error in place of the options read so far.
 */
#include "player/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Is(const char* argument, const char* a, const char* b) {
  return std::strcmp(argument, a) == 0 || std::strcmp(argument, b) == 0;
}

// Decimal digits only, so that 0x10 or 010 are never read in another base.
bool ParseSeed(const char* text, std::uint32_t& seed) {
  // An empty text is refused here: the loop below would pass it and strtoull would read it as 0.
  if (*text < '0' || *text > '9') return false;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  errno = 0;
  unsigned long long value = std::strtoull(text, nullptr, 10);
  // errno catches what overflows 64 bits, the comparison the rest: 4294967295 is taken, 4294967296
  // refused. A refused text leaves seed as it was.
  if (errno != 0 || value > 0xFFFFFFFFull) return false;
  seed = static_cast<std::uint32_t>(value);
  return true;
}

bool FileExists(const char* name) {
  struct stat facts {};
  // lstat does not follow links, so a symbolic link counts even when its target is gone.
  return lstat(name, &facts) == 0;
}

CommandLine UsageError(std::string error) {
  CommandLine line;
  line.answer = CommandLineAnswer::kUsageError;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc == 2 && Is(argv[1], "-h", "--help")) line.answer = CommandLineAnswer::kHelp;
  if (argc == 2 && Is(argv[1], "-V", "--version")) line.answer = CommandLineAnswer::kVersion;
  if (line.answer != CommandLineAnswer::kPlay) return line;

  PlayerOptions& options = line.options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && argument[0] == '-') {
      if (std::strcmp(argument, "--") == 0) {
        optionsEnded = true;
        continue;
      }
      // "--seed=" has 7 characters, so the value starts at argument + 7. With nothing after the
      // sign the value is empty and ParseSeed refuses it.
      bool seedWithValue = std::strncmp(argument, "--seed=", 7) == 0;
      if (seedWithValue || Is(argument, "-s", "--seed")) {
        if (!seedWithValue && i + 1 == argc) return UsageError(std::string("option '") + argument + "' needs a value");
        // The next argument is consumed whatever it looks like: "--seed --loop" is an invalid
        // seed, not two options.
        const char* value = seedWithValue ? argument + 7 : argv[++i];
        if (!ParseSeed(value, options.seed))
          return UsageError(std::string("invalid seed '") + value + "' (0 to 4294967295)");
        options.seeded = true;
        continue;
      }
      bool* flag = std::strcmp(argument, "--fullscreen") == 0    ? &options.fullscreen
                   : std::strcmp(argument, "--loop") == 0        ? &options.loop
                   : std::strcmp(argument, "--any-picture") == 0 ? &options.anyPicture
                                                                 : nullptr;
      if (flag != nullptr) {
        *flag = true;
        continue;
      }
      if (Is(argument, "-h", "--help") || Is(argument, "-V", "--version"))
        return UsageError(std::string("option '") + argument + "' stands alone");
      if (!FileExists(argument)) return UsageError(std::string("unknown option '") + argument + "'");
      // A picture whose name looks like an option.
    }
    // The flag decides, not an empty string, so an argument of "" counts as the picture named.
    if (!options.pictureNamed) options.picture = argument;
    options.pictureNamed = true;
  }
  return line;
}
