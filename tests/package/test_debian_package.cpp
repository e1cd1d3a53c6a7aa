// The Debian package as cpack makes it in the build folder: dpkg-deb reads
// its control fields (the libraries it needs worked out by dpkg-shlibdeps),
// it holds every installed file under /usr, and what it holds works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Packs the build folder into a scratch folder, then questions that one .deb in three ways: its
// control fields, its file list and its unpacked tree. Steps that later ones rely on use ASSERT
// and end the test, while single fields and files use EXPECT, so one run reports each that is
// wrong.
TEST(DebianPackage, CpackMakesAPackageThatDpkgReadsAndThatWorks) {
  ScratchDir dir;
  // cpack reads its CPackConfig.cmake from the current folder, hence the cd; -B sends the package
  // to the scratch folder.
  Command pack = Shell("cd " + ShellQuote(EMBERS_BINARY_DIR) + " && cpack -G DEB -B " + ShellQuote(dir.path()));
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  Command arch = Shell("dpkg --print-architecture");
  ASSERT_EQ(arch.status, 0);
  // Drops the newline that dpkg prints: "amd64\n" would otherwise break the file name and the
  // Architecture field below.
  arch.out.pop_back();
  const std::string deb = dir.File("embers_" EMBERS_VERSION "_" + arch.out + ".deb");

  Command info = Shell("dpkg-deb -I " + ShellQuote(deb));
  ASSERT_EQ(info.status, 0) << info.err;
  // The closing newline pins the whole value: without it, version 1.2 would also match 1.2.1.
  for (const std::string& field : std::vector<std::string>{
           " Package: embers\n", " Version: " EMBERS_VERSION "\n", std::string(" Architecture: ") + arch.out + "\n",
           " Section: graphics\n", " Recommends: ffmpeg, fonts-dejavu-core\n"}) {
    EXPECT_NE(info.out.find(field), std::string::npos) << field << "in:\n" << info.out;
  }
  std::size_t depends = info.out.find(" Depends: ");
  ASSERT_NE(depends, std::string::npos) << info.out;
  // Only the Depends line is searched, so a name under Recommends does not count.
  const std::string needs = info.out.substr(depends, info.out.find('\n', depends) - depends);
  // The trailing space matches a name followed by a version bound, as in "libc6 (>= 2.34)", and
  // not a longer name such as libc6-dev.
  for (const char* library : {"libc6 ", "libstdc++6 ", "libsdl2-2.0-0 ", "libsdl2-image-2.0-0 ", "libsdl2-ttf-2.0-0 ",
                              "libpng16-16 ", "libfontconfig1 ", "libseccomp2 "}) {
    EXPECT_NE(needs.find(library), std::string::npos) << library << "in" << needs;
  }

  Command list = Shell("dpkg-deb -c " + ShellQuote(deb));
  ASSERT_EQ(list.status, 0) << list.err;
  // The newline ends the path, so embers-render cannot stand in for embers.
  for (const char* file :
       {"./usr/bin/embers\n", "./usr/bin/embers-render\n", "./usr/bin/embers-prepare\n",
        "./usr/libexec/embers/embers-decode\n", "./usr/share/man/man1/embers.1\n",
        "./usr/share/man/man1/embers-render.1\n", "./usr/share/man/man1/embers-prepare.1\n",
        "./usr/share/applications/embers.desktop\n", "./usr/share/icons/hicolor/128x128/apps/embers.png\n",
        "./usr/share/bash-completion/completions/embers-render\n", "./usr/share/embers/samples/embers.bmp\n"}) {
    EXPECT_NE(list.out.find(file), std::string::npos) << file << "is not in the package";
  }

  // Unpacked: the programs run and the entry names them where dpkg puts them.
  ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(dir.File("root"))).status, 0);
  Command version = Shell(ShellQuote(dir.File("root/usr/bin/embers-render")) + " --version");
  EXPECT_EQ(version.out, "embers-render " EMBERS_VERSION "\n") << version.err;
  const std::string entry = dir.File("root/usr/share/applications/embers.desktop");
  EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(entry)).status, 0);
  // Unpacking rewrites nothing, so the paths start at /usr and not at the scratch root.
  EXPECT_NE(ReadWhole(entry).find("\nExec=\"/usr/bin/embers\" \"/usr/share/embers/samples/embers.bmp\"\n"),
            std::string::npos)
      << ReadWhole(entry);
}

}  // namespace
