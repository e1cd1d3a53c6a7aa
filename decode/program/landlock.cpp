#include "decode/program/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/quoted_name.h"

namespace {

// The rights of each ABI version, written out so that a build against
// older kernel headers still handles every right the running kernel has.
constexpr std::uint64_t kReadFile = 1ULL << 2, kReadDir = 1ULL << 3;
constexpr std::uint64_t kFileRightsAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t kRefer = 1ULL << 13;                  // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;               // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;               // ABI 5
constexpr std::uint64_t kNetRights = (1ULL << 2) - 1;         // ABI 4: bind and connect TCP
constexpr std::uint64_t kScopes = (1ULL << 2) - 1;            // ABI 6: abstract sockets, signals
constexpr std::uint64_t kReadRights = kReadFile | kReadDir;

// The ruleset's attributes as the newest ABI lays them out; older kernels
// are given the leading part they know.
struct RulesetAttributes {
  std::uint64_t handledFs = 0;
  std::uint64_t handledNet = 0;
  std::uint64_t scoped = 0;
};

struct PathBeneath {
  std::uint64_t allowed;
  std::int32_t parentFd;
} __attribute__((packed));

long Version() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
}

}  // namespace

bool RestrictFileAccess(const std::vector<std::string>& readable, bool& applied, std::string& error) {
  applied = false;
  long abi = Version();
  if (abi < 1) return true;  // ENOSYS or EOPNOTSUPP: no Landlock in this kernel
  RulesetAttributes attributes;
  attributes.handledFs = kFileRightsAbi1 | (abi >= 2 ? kRefer : 0) | (abi >= 3 ? kTruncate : 0) |
                         (abi >= 5 ? kIoctlDev : 0);
  std::size_t size = sizeof attributes.handledFs;
  if (abi >= 4) attributes.handledNet = kNetRights, size += sizeof attributes.handledNet;
  if (abi >= 6) attributes.scoped = kScopes, size += sizeof attributes.scoped;
  int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) {
    error = std::string("cannot set up the decoder's Landlock rules: ") + std::strerror(errno);
    return false;
  }
  for (const std::string& path : readable) {
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;  // a folder that is not there holds nothing to read
    struct stat info {};
    PathBeneath rule{kReadRights, fd};
    // A rule on a file may name only a file's rights.
    if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rule.allowed = kReadFile;
    long added = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    close(fd);
    if (added != 0) {
      error = "cannot let the decoder read " + QuotedName(path) + ": " + std::strerror(errno);
      close(ruleset);
      return false;
    }
  }
  bool restricted = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;  // after PR_SET_NO_NEW_PRIVS
  if (!restricted) error = std::string("cannot apply the decoder's Landlock rules: ") + std::strerror(errno);
  close(ruleset);
  applied = restricted;
  return restricted;
}
