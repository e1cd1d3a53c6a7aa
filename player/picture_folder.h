// A folder of pictures, played round after round, or for one round: each
// round takes the files the folder holds then, in an order shuffled by the
// seed, so that files added meanwhile join the next round. A BMP the loader takes is
// played as it is, anything else converted as --any-picture converts it;
// a file that can be neither, or a BMP with more black points than the
// effect takes, is skipped with one line on standard error, once however
// many rounds it stays. Hidden files and subfolders are no pictures and
// are passed over without a word.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct PictureFolder {
  std::string path;
  std::uint32_t seed = 0;          // the order of each round
  bool oneRound = false;           // the folder is over with its first round
  std::vector<std::string> round;  // still to come in this round
  long rounds = 0;                 // begun so far
  bool playedThisRound = false;
  std::set<std::string> skipped;  // already said
};

PictureFolder OpenPictureFolder(const std::string& path, std::uint32_t seed, bool oneRound);

// The next usable picture, as the loader's BMP bytes, and its path: the
// round's next, or once the round is over, the next round's first. False
// when there is none: with the one line that says why when a whole round
// gave none, with error empty when a folder of one round is over.
bool NextFolderPicture(PictureFolder& folder, std::string& picture, std::vector<unsigned char>& bmp,
                       std::string& error);

// Whether a folder of one round has given all its round's pictures.
bool FolderOver(const PictureFolder& folder);

// The order of a round: the names sorted, then shuffled by the seed and the
// round's number (std::mt19937 and a Fisher-Yates shuffle, the same on
// every machine).
std::vector<std::string> ShuffledRound(std::vector<std::string> names, std::uint32_t seed, long round);
