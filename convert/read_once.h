// Pictures that can be read only once (a pipe, a FIFO, a terminal or
// another character device, a socket), read whole into memory so that a
// program can play them again, tell why one was refused, or hand them to
// the decoders whole. One limit for every program: kMaxInputBytes, the most
// the decoders take. A picture the loader takes is read only as far as its
// pixels, however far into the stream they lie, so the limit never refuses
// one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Whether path (links followed) names such a file.
bool ReadableOnlyOnce(const std::string& path);

// The bytes of the picture at path, or false with the cause, as the CAUSE
// of "cannot read 'NAME': CAUSE": "standard input is closed", "too large
// (over 256 MiB)", or why it could not be opened or read. Of a picture
// that the loader takes, the bytes up to the end of its pixels; where that
// lies past the limit, its headers and pixels alone, the header's pixel
// offset made to point just past the headers (the loader reads the same
// picture from them: it looks at nothing in between). Of a stream whose
// first 4 KiB are no kind of picture (/dev/zero), those alone.
bool ReadPictureOnce(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

// Takes each chunk as it is read; false with the cause stops the reading.
using TakeChunk = std::function<bool(const unsigned char* chunk, std::size_t size, std::string& error)>;

// Appends each chunk to bytes.
TakeChunk AppendTo(std::vector<unsigned char>& bytes);

// Up to count bytes from fd, fewer only at the end of the stream (got says
// how many), a chunk at a time. False with the cause when a read fails or
// take refuses a chunk.
bool ReadUpTo(int fd, std::size_t count, const TakeChunk& take, std::size_t& got, std::string& error);

// The rest of the stream on fd, of which held bytes were read already:
// false with the cause when the whole comes to more than kMaxInputBytes
// ("too large (over 256 MiB)"), or as ReadUpTo.
bool ReadRestOfStream(int fd, std::size_t held, const TakeChunk& take, std::string& error);
