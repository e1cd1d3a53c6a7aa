// Reading inputs for the decoder's container: a regular file is handed to
// the decoder as it is; anything else (a pipe, a device) is copied into an
// anonymous memory file first, within the size limit, so that the decoder
// always gets a whole file it can map.
#include "decode/decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/quoted_name.h"
#include "convert/read_once.h"
#include "files/write_all.h"

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool WriteFully(int fd, const unsigned char* bytes, std::size_t n, std::string& error) {
  if (int failed = WriteAll(fd, bytes, n)) {
    error = std::strerror(failed);
    return false;
  }
  return true;
}

// A memory file holding head and then the rest of the stream from fd.
bool CopyToMemory(int fd, const std::vector<unsigned char>& head, Fd& memory, std::string& error) {
  auto cannotHold = [&error] {
    error = std::string("cannot hold the input: ") + std::strerror(errno);
    return false;
  };
  memory.reset(memfd_create("embers-input", MFD_CLOEXEC));
  if (memory.get() < 0) return cannotHold();
  TakeChunk hold = [&memory](const unsigned char* chunk, std::size_t size, std::string& failure) {
    return WriteFully(memory.get(), chunk, size, failure);
  };
  if (!WriteFully(memory.get(), head.data(), head.size(), error) || !ReadRestOfStream(fd, head.size(), hold, error))
    return false;
  return lseek(memory.get(), 0, SEEK_SET) == 0 || cannotHold();
}

// Opens path and reads its first bytes, leaving the file at its start
// when it is a regular one.
bool OpenInput(const std::string& path, std::vector<unsigned char>& head, Fd& file, bool& regular, std::string& error) {
  file.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || fstat(file.get(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  regular = S_ISREG(info.st_mode);
  if (regular && info.st_size > kMaxInputBytes) {
    error = TooLargeInput();
    return false;
  }
  std::size_t got = 0;
  if (!ReadUpTo(file.get(), kHeadBytes, AppendTo(head), got, error)) return false;
  if (regular && lseek(file.get(), 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Program(const DecodeOptions& options) {
  return options.decoderProgram.empty() ? DefaultDecoderProgram() : options.decoderProgram;
}

// The first bytes decide what is offered to the decoder, if anything.
bool Admit(const std::vector<unsigned char>& head, const std::string& path, const DecodeOptions& options,
           DecodedImage& out, std::string& error) {
  if (head.empty()) {
    error = "empty file";
    return false;
  }
  out.kind = KindOf(head.data(), head.size(), BaseName(path));
  if (out.kind == PictureKind::kUnknown) {
    error = std::string("not an image (none of ") + kUsualKinds + ")";
    return false;
  }
  if (IsRareKind(out.kind) && !options.rareFormats) {
    error = std::string("a picture in ") + KindName(out.kind) + ", one of the rare formats (" + kRareKinds +
            ") that are decoded only on request";
    return false;
  }
  long long width = 0, height = 0;
  if (HeaderSize(out.kind, head.data(), head.size(), width, height)) error = SizeRefusal(width, height);
  return error.empty();
}

// The picture in the whole file on input, decoded by the decoder.
bool DecodeWhole(int input, const std::string& path, const DecodeOptions& options, DecodedImage& out,
                 std::string& error) {
  std::vector<std::string> args = {"picture", BaseName(path)};
  if (options.rareFormats) args.push_back("--rare-formats");
  DecoderReply reply;
  if (!RunDecoder(Program(options), args, input, options.limits, reply, error)) return false;
  out.width = reply.width;
  out.height = reply.height;
  out.rgba = std::move(reply.rgba);
  return true;
}

}  // namespace

bool DecodeImageFile(const std::string& path, DecodedImage& out, std::string& error, const DecodeOptions& options) {
  out = DecodedImage{};
  error.clear();
  std::vector<unsigned char> head;
  Fd file, memory;
  bool regular = false;
  if (!OpenInput(path, head, file, regular, error) || !Admit(head, path, options, out, error)) return false;
  // The decoder gets a whole file: the file itself, or the stream in memory.
  if (!regular && !CopyToMemory(file.get(), head, memory, error)) return false;
  return DecodeWhole(regular ? file.get() : memory.get(), path, options, out, error);
}

bool DecodeImageBytes(const std::vector<unsigned char>& bytes, const std::string& path, DecodedImage& out,
                      std::string& error, const DecodeOptions& options) {
  out = DecodedImage{};
  error.clear();
  if (static_cast<long long>(bytes.size()) > kMaxInputBytes) {
    error = TooLargeInput();
    return false;
  }
  std::vector<unsigned char> head(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), kHeadBytes)));
  if (!Admit(head, path, options, out, error)) return false;
  Fd memory(memfd_create("embers-input", MFD_CLOEXEC));
  if (memory.get() < 0 || !WriteFully(memory.get(), bytes.data(), bytes.size(), error) ||
      lseek(memory.get(), 0, SEEK_SET) != 0) {
    error = "cannot hold the input: " + (error.empty() ? std::string(std::strerror(errno)) : error);
    return false;
  }
  return DecodeWhole(memory.get(), path, options, out, error);
}

bool RenderText(const std::string& words, const std::string& fontPath, RenderedText& out, std::string& error,
                const DecodeOptions& options) {
  out = RenderedText{};
  Fd input(memfd_create("embers-text", MFD_CLOEXEC));
  if (input.get() < 0 ||
      !WriteFully(input.get(), reinterpret_cast<const unsigned char*>(words.data()), words.size(), error) ||
      lseek(input.get(), 0, SEEK_SET) != 0) {
    error = "cannot hold the text: " + (error.empty() ? std::string(std::strerror(errno)) : error);
    return false;
  }
  std::vector<std::string> args = {"text"};
  if (!fontPath.empty()) args.insert(args.end(), {"--font", fontPath});
  DecoderReply reply;
  if (!RunDecoder(Program(options), args, input.get(), options.limits, reply, error)) {
    // The renderer's own messages are whole; the container's say what broke
    // while reading the font it named first.
    if (reply.Field("error").empty()) {
      std::string font = reply.Field("font").empty() ? fontPath : reply.Field("font");
      error = "cannot read " + (font.empty() ? std::string("the default font") : QuotedName(font)) + ": " + error;
    }
    return false;
  }
  out.image.width = reply.width;
  out.image.height = reply.height;
  out.image.rgba = std::move(reply.rgba);
  out.font = reply.Field("font");
  out.fallbackFonts = reply.All("fallback");
  out.missing = reply.Field("missing");
  out.lines = std::atoi(reply.Field("lines").c_str());
  out.lineHeight = std::atoi(reply.Field("line-height").c_str());
  return true;
}
