#include "recorder/picture_bytes.h"

#include <sys/stat.h>

#include "convert/read_once.h"
#include "core/bitmap.h"
#if EMBERS_DECODERS
#include "decode/picture_conversion.h"
#endif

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

bool TakePicture(const std::string& name, bool convert, std::vector<unsigned char>& bytes, PictureUse& use,
                 std::string& error) {
  use = PictureUse::kByName;
  if (ReadableOnlyOnce(name)) {
    if (!ReadPictureOnce(name, bytes, error)) return false;
    use = PictureUse::kAsRead;
    if (!convert || BmpBytesAccepted(bytes.data(), bytes.size())) return true;
    // Moved aside because bytes is also where the converted picture goes; the conversion must not
    // read from the vector it fills.
    std::vector<unsigned char> read = std::move(bytes);
    use = PictureUse::kConverted;
    return ConvertPictureBytes(read, name, bytes, error);
  }
  struct stat info {};
  // A missing file or a directory stays kByName and counts as success, as does a BMP that is
  // accepted already.
  if (!convert || stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || BmpAccepted(name.c_str())) return true;
  use = PictureUse::kConverted;
  return ConvertPicture(name, bytes, error);
}

bool Convertible(const std::string& name, const std::vector<unsigned char>* bytes) {
  std::vector<unsigned char> converted;
  std::string error;
  if (bytes == nullptr) {
    PictureUse use = PictureUse::kByName;
    // Success alone is not enough: TakePicture also succeeds for pictures it leaves alone.
    return TakePicture(name, true, converted, use, error) && use == PictureUse::kConverted;
  }
  return !BmpBytesAccepted(bytes->data(), bytes->size()) && ConvertPictureBytes(*bytes, name, converted, error);
}
