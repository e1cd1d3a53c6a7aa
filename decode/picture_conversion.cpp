/*
 * Chains decoding, conversion and BMP encoding, for a path or for bytes already read; each step
 * runs only if the one before it succeeded, so the first failure ends the chain.
 */
#include "decode/picture_conversion.h"

#include "convert/convert.h"
#include "convert/picture_file.h"
#include "decode/decode.h"

namespace {

bool ConvertDecoded(const DecodedImage& image, std::vector<unsigned char>& bmp, std::string& error) {
  ConvertedPicture prepared;
  if (!ConvertPixels(image.width, image.height, image.rgba.data(), image.rgba.size(), ConvertOptions{}, prepared,
                     error))
    return false;
  // Assigned only after decoding and conversion have both succeeded, so on their failure the
  // caller's bmp keeps its old contents.
  bmp = EncodePictureBmp(prepared.marks);
  return true;
}

}  // namespace

bool ConvertPicture(const std::string& path, std::vector<unsigned char>& bmp, std::string& error) {
  DecodedImage image;
  return DecodeImageFile(path, image, error) && ConvertDecoded(image, bmp, error);
}

bool ConvertPictureBytes(const std::vector<unsigned char>& bytes, const std::string& path,
                         std::vector<unsigned char>& bmp, std::string& error) {
  DecodedImage image;
  return DecodeImageBytes(bytes, path, image, error) && ConvertDecoded(image, bmp, error);
}
