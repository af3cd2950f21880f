// kvo-sound reports each file as the key-sound path decodes it, one JSON line
// per file with the fallback it took, and --wav writes exactly the decoded
// samples as a PCM WAVE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "audio_fixtures.h"
#include "platform/wave.h"

namespace {

// Runs the tool through the shell and returns what it wrote to standard output; standard error is
// dropped. Callers quote the paths in args themselves. If the pipe cannot be opened, the result is
// empty and *status keeps its old value.
std::string RunKvoSound(const std::string &args, int *status = nullptr) {
  std::string out;
  FILE *p = popen((std::string(KVO_SOUND_TOOL) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // pclose gives a wait status, not the exit code, so the code has to be extracted before it can
  // be compared with 1.
  if (status) *status = WEXITSTATUS(rc);
  return out;
}

TEST(KvoSoundTool, PrintsOneLinePerFileWithTheFallbackTaken) {
  std::string dir = FixtureDir() + "tool/";
  // MakeFixture creates no sub-folders, so this one must exist before the first file goes in.
  RunTool("mkdir -p '" + dir + "'");
  std::string wav = MakeFixture("tool/hit.wav", "sox -r 22050 -c 2 -n -b 16 OUT synth 2205s sine 800");
  // The tool is asked for hat.wav, so finding this file takes both the change of extension and a
  // match that ignores case.
  MakeFixture("tool/Hat.OGG", "oggenc -Q -o OUT '" + wav + "'");
  int status = 0;
  std::string out = RunKvoSound("'" + wav + "' '" + dir + "hat.wav' '" + dir + "gone.wav'", &status);
  EXPECT_EQ(status, 1);  // one file failed
  std::vector<std::string> lines;
  // Takes only text ended by a newline, so a last line without one would make the count below fall
  // short.
  for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(out.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 3u) << out;
  // The duration follows from the other fields: 2205 frames at 22,050 Hz are 100 ms.
  EXPECT_EQ(lines[0], "{\"file\":\"" + wav + "\",\"ok\":true,\"decoder\":\"wave\",\"path\":\"" + wav +
                          "\",\"channels\":2,\"rate\":22050,\"bits\":16,\"frames\":2205,\"ms\":100}");
  // "file" repeats the name asked for, while "path" gives the file really opened, in its spelling
  // on disk.
  EXPECT_EQ(lines[1], "{\"file\":\"" + dir + "hat.wav\",\"ok\":true,\"decoder\":\"vorbis\",\"path\":\"" + dir +
                          "Hat.OGG\",\"channels\":2,\"rate\":22050,\"bits\":16,\"frames\":2205,\"ms\":100}");
  EXPECT_EQ(lines[2], "{\"file\":\"" + dir + "gone.wav\",\"ok\":false,\"decoder\":\"\",\"path\":\"\","
                      "\"channels\":0,\"rate\":0,\"bits\":0,\"frames\":0,\"ms\":0}");
}

// Song select loads WAVE files only: a .wav name found only as an OGG fails
// there, and the tool's --song-select reads it so.
TEST(KvoSoundTool, SongSelectTakesNoFallback) {
  std::string dir = FixtureDir() + "tool_select/";
  RunTool("mkdir -p '" + dir + "'");
  std::string wav = MakeFixture("tool_select/hit.wav", "sox -r 22050 -c 1 -n -b 16 OUT synth 441s sine 800");
  MakeFixture("tool_select/hat.ogg", "oggenc -Q -o OUT '" + wav + "'");
  int status = 0;
  std::string out = RunKvoSound("--song-select '" + wav + "' '" + dir + "hat.wav'", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("\"file\":\"" + wav + "\",\"ok\":true"), std::string::npos) << out;
  EXPECT_NE(out.find("\"file\":\"" + dir + "hat.wav\",\"ok\":false"), std::string::npos) << out;
  // The same name without the flag now succeeds, which shows that the flag and not the file caused
  // the failure above.
  out = RunKvoSound("'" + dir + "hat.wav'", &status);
  EXPECT_EQ(status, 0) << out;
}

TEST(KvoSoundTool, WavWritesTheDecodedSamples) {
  std::string src = MakeFixture("tool_src.wav", "sox -r 44100 -c 1 -n -b 16 OUT synth 3000s sine 300");
  // An MP3 source means the WAVE written has to come from the decoder and cannot be a copy of the
  // input.
  std::string mp3 = MakeFixture("tool_src.mp3", "ffmpeg -nostdin -y -i '" + src + "' OUT");
  std::string out = FixtureDir() + "tool_out.wav";
  int status = 0;
  RunKvoSound("--wav '" + out + "' '" + mp3 + "'", &status);
  ASSERT_EQ(status, 0);
  std::string bytes = ReadBytes(out);
  SoundBuffer buf;
  ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), buf), WaveResult::Ok);
  EXPECT_EQ(buf.format, SampleFormat::S16);
  EXPECT_EQ(buf.Frames(), 3000u);
  // sox reads it back as the same length.
  EXPECT_TRUE(RunTool("test \"$(soxi -s '" + out + "')\" = 3000"));
  // --wav takes a single input. The usage text must be on standard output, since RunKvoSound
  // discards standard error.
  EXPECT_NE(RunKvoSound("--wav '" + out + "' a.wav b.wav").find("usage"), std::string::npos);
}

}  // namespace
