#include "recorder/picture_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "core/bitmap.h"
#if EMBERS_DECODERS
#include "decode/picture_conversion.h"
#endif

bool IsRegularFile(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<unsigned char> ReadAtMost(const std::string& name, std::size_t most) {
  std::ifstream in(name, std::ios::binary);
  std::vector<unsigned char> bytes;
  char buffer[65536];
  while (in && bytes.size() < most) {
    in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, most - bytes.size())));
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  }
  return bytes;
}

#if !EMBERS_DECODERS
// A build without the decoders converts nothing.
bool ConvertPicture(const std::string&, std::vector<unsigned char>&, std::string& error) {
  error = "this embers-render was built without the decoders, so it converts no picture";
  return false;
}
bool ConvertPictureBytes(const std::vector<unsigned char>&, const std::string& name, std::vector<unsigned char>& bmp,
                         std::string& error) {
  return ConvertPicture(name, bmp, error);
}
#endif

bool AnyPicture(const std::string& name, std::vector<unsigned char>& bytes, PictureUse& use, std::string& error) {
  struct stat info {};
  use = PictureUse::kByName;
  if (stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return true;
  if (S_ISREG(info.st_mode)) {
    if (BmpAccepted(name.c_str())) return true;
    use = PictureUse::kConverted;
    return ConvertPicture(name, bytes, error);
  }
  std::vector<unsigned char> read = ReadAtMost(name, kMostPictureBytes);
  if (BmpBytesAccepted(read.data(), read.size())) {
    bytes = std::move(read);
    use = PictureUse::kAsRead;
    return true;
  }
  use = PictureUse::kConverted;
  return ConvertPictureBytes(read, name, bytes, error);
}
