/*
 * Hands out the pictures of a folder one at a time, as BMP bytes, in rounds that are listed and
 * shuffled afresh. The caller keeps a PictureFolder and passes it to each NextFolderPicture call,
 * which takes a name from the current round, loads or converts the file, and goes on to the next
 * name when that fails. The record also remembers whether the current round has given a picture,
 * which is what ends the loop for a folder of unusable files.
 */
#include "player/picture_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "cli/quoted_name.h"
#include "convert/refusal_reason.h"
#include "core/bitmap.h"
#include "core/limits.h"
#include "decode/picture_conversion.h"

namespace {

bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// The picture's BMP bytes, or why there are none: a BMP with more black
// points than the effect takes is as unusable as one the loader refuses.
bool Load(const std::string& path, std::vector<unsigned char>& bmp, std::string& error) {
  if (!BmpAccepted(path.c_str())) return ConvertPicture(path, bmp, error);
  if (!ReadBytes(path, bmp, error)) return false;
  // The count has to come first, because LastBmpReport describes the BMP examined last; the
  // refusal reason below relies on the same report.
  if (CountBmpBytesMarks(bmp.data(), bmp.size()) && LastBmpReport().marks <= kMaxParticles) return true;
  error = RefusedPictureReason(LastBmpReport(), bmp.data(), bmp.size(), path);
  return false;
}

// Regular files (or links to them) whose names do not begin with '.'.
bool ListPictures(const std::string& path, std::vector<std::string>& names, std::string& error) {
  std::error_code failure;
  std::filesystem::directory_iterator entries(path, failure);
  if (failure) {
    error = "cannot read the folder " + QuotedName(path) + ": " + failure.message();
    return false;
  }
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    // An entry whose type cannot be found out, such as a broken link, is left out and does not
    // fail the listing.
    std::error_code ignored;
    if (name[0] != '.' && entry.is_regular_file(ignored)) names.push_back(name);
  }
  return true;
}

}  // namespace

PictureFolder OpenPictureFolder(const std::string& path, std::uint32_t seed, bool oneRound) {
  PictureFolder folder;
  folder.path = path;
  folder.seed = seed;
  folder.oneRound = oneRound;
  return folder;
}

std::vector<std::string> ShuffledRound(std::vector<std::string> names, std::uint32_t seed, long round) {
  // Directory order is unspecified, so sorting is what lets the same seed give the same round.
  std::sort(names.begin(), names.end());
  // Seed 7 in round 2 starts the generator at 9; the unsigned sum wraps at 32 bits.
  std::mt19937 random(seed + static_cast<std::uint32_t>(round));
  // With three names, the last place draws from indexes 0 to 2, then the middle one from 0 to 1.
  for (std::size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[random() % i]);
  return names;
}

bool NextFolderPicture(PictureFolder& folder, std::string& picture, std::vector<unsigned char>& bmp,
                       std::string& error) {
  for (;;) {
    if (folder.round.empty()) {
      // This test comes before FolderOver so that a single round without a usable picture ends
      // with an error, not with the empty one that means a normal end.
      if (folder.rounds > 0 && !folder.playedThisRound) {
        error = "no picture in the folder " + QuotedName(folder.path) + " can be played";
        return false;
      }
      if (FolderOver(folder)) {
        error.clear();
        return false;
      }
      std::vector<std::string> names;
      if (!ListPictures(folder.path, names, error)) return false;
      if (names.empty()) {
        error = "the folder " + QuotedName(folder.path) + " holds no picture";
        return false;
      }
      folder.round = ShuffledRound(std::move(names), folder.seed, folder.rounds);
      std::reverse(folder.round.begin(), folder.round.end());  // taken from the back
      ++folder.rounds;
      folder.playedThisRound = false;
    }
    picture = (std::filesystem::path(folder.path) / folder.round.back()).string();
    folder.round.pop_back();
    std::string why;
    if (Load(picture, bmp, why)) {
      folder.playedThisRound = true;
      return true;
    }
    // The insertion succeeds only for a path not yet in the set, which keeps later rounds from
    // repeating the line.
    if (folder.skipped.insert(picture).second)
      std::fprintf(stderr, "embers: skipped %s: %s\n", QuotedName(picture).c_str(), why.c_str());
  }
}

// A new folder has an empty round too, hence the test on rounds. False does not promise another
// picture, since the names left may all be skipped.
bool FolderOver(const PictureFolder& folder) { return folder.oneRound && folder.rounds > 0 && folder.round.empty(); }
