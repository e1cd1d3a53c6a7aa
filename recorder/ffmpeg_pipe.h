// Video through the ffmpeg program: started without a shell, fed rgb24
// frames through a pipe, and waited for. A pipe that breaks because ffmpeg
// stopped is reported as an error, never a SIGPIPE. An ffmpeg that stops
// making progress (it takes no frame data and its file does not change for
// kFfmpegStallSeconds, while it is fed or while it finishes) is killed and
// reported, so a recording never hangs on it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "formats/scale.h"

constexpr double kFfmpegStallSeconds = 30;
// For tests: an environment variable of that name with a number of seconds
// replaces kFfmpegStallSeconds.
constexpr char kFfmpegStallVariable[] = "EMBERS_FFMPEG_STALL_SECONDS";
// The descriptor under which ffmpeg gets the file it writes.
constexpr int kFfmpegOutputFd = 3;

struct FfmpegPipe {
  pid_t pid = -1;
  int input = -1;     // ffmpeg's standard input; this end never blocks
  int messages = -1;  // an unlinked file that takes ffmpeg's standard error
  int output = -1;    // the file ffmpeg writes, not owned: its growth is progress
  long long outputSize = -1;
  double stallSeconds = kFfmpegStallSeconds;
  struct sigaction previousSigpipe {};
};

// A video's size by default: the stored frame with each pixel doubled, its
// pixels tagged 5:6 so that players show it at 4:3.
constexpr FrameSize kVideoSampleAspect{0, 0};

// The arguments that turn rgb24 frames at fps into a file of the given
// container ("mp4", "webm" or "matroska") at path, at kVideoSampleAspect or
// at a size with even sides in square pixels.
// With bitsPerSecond, the encoder aims at that bitrate instead of a quality.
std::vector<std::string> FfmpegVideoArguments(double fps, const std::string& container, FrameSize size,
                                              const std::string& path, long bitsPerSecond = 0);

// Starts "ffmpeg" from PATH with the arguments (without the program name).
// output (or -1) is the file it writes, handed to it as kFfmpegOutputFd.
// name is used in the messages.
bool FfmpegStart(FfmpegPipe& pipe, const std::vector<std::string>& arguments, int output, const std::string& name,
                 std::string& error);
bool FfmpegWrite(FfmpegPipe& pipe, const void* bytes, std::size_t size, const std::string& name, std::string& error);
// Closes ffmpeg's input and waits for it; true when it exited with status 0.
bool FfmpegFinish(FfmpegPipe& pipe, const std::string& name, std::string& error);
// Stops ffmpeg at once, after a failure elsewhere.
void FfmpegKill(FfmpegPipe& pipe);
