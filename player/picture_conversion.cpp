/*
 * Chains decoding, preparation and BMP encoding; the first step to fail passes on its cause, and
 * bmp is written only after both fallible steps succeed.
 */
#include "player/picture_conversion.h"

#include "formats/decode.h"
#include "formats/picture_file.h"
#include "formats/prepare.h"

bool ConvertPicture(const std::string& path, std::vector<unsigned char>& bmp, std::string& error) {
  DecodedImage image;
  if (!DecodeImageFile(path, image, error)) return false;
  PreparedPicture prepared;
  if (!PreparePixels(image.width, image.height, image.rgba.data(), image.rgba.size(), PrepareOptions{}, prepared,
                     error))
    return false;
  bmp = EncodePictureBmp(prepared.marks);
  return true;
}
