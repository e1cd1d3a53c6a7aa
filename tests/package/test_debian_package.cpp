// The Debian package as cpack makes it in the build folder: dpkg-deb reads
// its control fields (the libraries it needs worked out by dpkg-shlibdeps),
// it holds every installed file under /usr, what it holds works, and
// lintian finds no error and no warning in it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// The package cpack makes from this build, in its own scratch folder.
class DebianPackage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    pack = Shell("cd " + ShellQuote(EMBERS_BINARY_DIR) + " && cpack -G DEB -B " + ShellQuote(dir->path()));
    Command dpkg = Shell("dpkg --print-architecture");
    arch = dpkg.out.substr(0, dpkg.out.find('\n'));
    deb = dir->File("embers_" EMBERS_VERSION "_" + arch + ".deb");
  }
  static void TearDownTestSuite() { delete dir; }
  void SetUp() override { ASSERT_EQ(pack.status, 0) << pack.out << pack.err; }

  static ScratchDir* dir;
  static Command pack;
  static std::string arch, deb;
};
ScratchDir* DebianPackage::dir = nullptr;
Command DebianPackage::pack;
std::string DebianPackage::arch, DebianPackage::deb;

// The value of a CMake cache entry of this build.
std::string Cached(const std::string& name) {
  std::ifstream cache(std::string(EMBERS_BINARY_DIR) + "/CMakeCache.txt");
  for (std::string line; std::getline(cache, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find('=') + 1);
  return "";
}

TEST_F(DebianPackage, CpackMakesAPackageThatDpkgReadsAndThatWorks) {
  Command info = Shell("dpkg-deb -I " + ShellQuote(deb));
  ASSERT_EQ(info.status, 0) << info.err;
  for (const std::string& field :
       std::vector<std::string>{" Package: embers\n", " Version: " EMBERS_VERSION "\n", " Architecture: " + arch + "\n",
                                " Section: graphics\n", " Recommends: ffmpeg, fonts-dejavu-core\n",
                                " Maintainer: " + Cached("EMBERS_MAINTAINER") + "\n"}) {
    EXPECT_NE(info.out.find(field), std::string::npos) << field << "in:\n" << info.out;
  }
  std::size_t depends = info.out.find(" Depends: ");
  ASSERT_NE(depends, std::string::npos) << info.out;
  const std::string needs = info.out.substr(depends, info.out.find('\n', depends) - depends);
  for (const char* library : {"libc6 ", "libstdc++6 ", "libsdl2-2.0-0 ", "libsdl2-image-2.0-0 ", "libsdl2-ttf-2.0-0 ",
                              "libpng16-16 ", "libfontconfig1 ", "libseccomp2 "}) {
    EXPECT_NE(needs.find(library), std::string::npos) << library << "in" << needs;
  }

  Command list = Shell("dpkg-deb -c " + ShellQuote(deb));
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* file :
       {"./usr/bin/embers\n", "./usr/bin/embers-render\n", "./usr/bin/embers-prepare\n",
        "./usr/libexec/embers/embers-decode\n", "./usr/share/man/man1/embers.1.gz\n",
        "./usr/share/man/man1/embers-render.1.gz\n", "./usr/share/man/man1/embers-prepare.1.gz\n",
        "./usr/share/applications/embers.desktop\n", "./usr/share/icons/hicolor/128x128/apps/embers.png\n",
        "./usr/share/bash-completion/completions/embers-render\n", "./usr/share/embers/samples/embers.bmp\n",
        "./usr/libexec/xscreensaver/embers -> ../../bin/embers\n", "./usr/share/xscreensaver/config/embers.xml\n",
        "./usr/share/applications/screensavers/embers.desktop\n"}) {
    EXPECT_NE(list.out.find(file), std::string::npos) << file << "is not in the package";
  }

  // Unpacked: the programs run and the entry names them where dpkg puts them.
  ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(dir->File("root"))).status, 0);
  Command version = Shell(ShellQuote(dir->File("root/usr/bin/embers-render")) + " --version");
  EXPECT_EQ(version.out, "embers-render " EMBERS_VERSION "\n") << version.err;
  const std::string entry = dir->File("root/usr/share/applications/embers.desktop");
  EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(entry)).status, 0);
  EXPECT_NE(
      ReadWhole(entry).find("\nExec=\"/usr/bin/embers\" --any-picture %f \"/usr/share/embers/samples/embers.bmp\"\n"),
      std::string::npos)
      << ReadWhole(entry);
}

// lintian, Debian's own check of a package, reports no error and no
// warning; what it would say for the misspelt message is overridden with
// the reason in the package itself.
TEST_F(DebianPackage, LintianFindsNoErrorAndNoWarning) {
  Command lintian = Shell("lintian --fail-on error,warning " + ShellQuote(deb));
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find("W: "), std::string::npos) << lintian.out;
}

// What lintian reads as well, checked as a user of the package reads it:
// the summary and the long description in lines that fit a terminal, the
// changelog (gzipped) naming this version and the maintainer, the
// copyright file in the machine-readable form, the manual pages gzipped.
TEST_F(DebianPackage, DescribesItselfAndHoldsItsChangelogAndCopyright) {
  Command description = Shell("dpkg-deb -f " + ShellQuote(deb) + " Description");
  ASSERT_EQ(description.status, 0) << description.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < description.out.size();) {
    std::size_t end = description.out.find('\n', at);
    lines.push_back(description.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 4u) << "a summary and a long description: " << description.out;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;

  const std::string root = dir->File("doc");
  ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(root)).status, 0);
  Command changelog = Shell("gzip -dc " + ShellQuote(root + "/usr/share/doc/embers/changelog.gz"));
  ASSERT_EQ(changelog.status, 0) << changelog.err;
  EXPECT_EQ(changelog.out.rfind("embers (" EMBERS_VERSION ") ", 0), 0u) << changelog.out;
  EXPECT_NE(changelog.out.find("\n -- " + Cached("EMBERS_MAINTAINER") + "  "), std::string::npos) << changelog.out;
  const std::string copyright = ReadWhole(root + "/usr/share/doc/embers/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  for (const char* page : {"embers", "embers-render", "embers-prepare"}) {
    Command man = Shell("LC_ALL=C MANWIDTH=100 man -l " + ShellQuote(root + "/usr/share/man/man1/" + page + ".1.gz"));
    EXPECT_EQ(man.status, 0) << page << ": " << man.err;
    EXPECT_EQ(man.out.rfind(std::string(page) + "(1)", 0), 0u) << page;
  }
}

}  // namespace
