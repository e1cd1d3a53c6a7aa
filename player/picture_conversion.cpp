/*
 * Turns an image file into BMP bytes by decoding it to RGBA, converting the pixels and encoding
 * the result; a failed step returns false and leaves bmp as it was.
 */
#include "player/picture_conversion.h"

#include "decode/decode.h"
#include "convert/picture_file.h"
#include "convert/convert.h"

bool ConvertPicture(const std::string& path, std::vector<unsigned char>& bmp, std::string& error) {
  DecodedImage image;
  if (!DecodeImageFile(path, image, error)) return false;
  ConvertedPicture prepared;
  if (!ConvertPixels(image.width, image.height, image.rgba.data(), image.rgba.size(), ConvertOptions{}, prepared,
                     error))
    return false;
  bmp = EncodePictureBmp(prepared.marks);
  return true;
}
