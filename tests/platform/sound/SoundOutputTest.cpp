// WAV headers, the mixer, the null output on a test clock and the ALSA output on ALSA's own
// "null" device.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sound/SoundOutput.h"
#include "platform/sound/Wave.h"
#include "SoundTestSupport.h"

namespace qv::platform::sound {
namespace {

using test::PcmFormatChunk;
using test::PcmWave;
using test::PutWaveChunk;

std::vector<uint8_t> RiffHead() { return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }

TEST(WaveHeader, ChunkWalkCases) {
  const std::vector<uint8_t> samples(100, 0x80);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Image;
    size_t DataOffset, DataSize;
    bool Playable;
  };
  std::vector<TCase> cases;
  cases.push_back({"plain PCM", PcmWave(1, 8000, 8, samples), 44, 100, true});
  {
    // A 17-byte format chunk: its pad byte is skipped before the data chunk.
    std::vector<uint8_t> image = RiffHead();
    std::vector<uint8_t> format = PcmFormatChunk(2, 22050, 16);
    format.push_back(0);
    PutWaveChunk(image, "fmt ", format, 17);
    PutWaveChunk(image, "data", samples, 100);
    cases.push_back({"odd format chunk", image, 12 + 8 + 18 + 8, 100, true});
  }
  {
    // Another chunk before the data is skipped, its odd size padded.
    std::vector<uint8_t> image = RiffHead();
    PutWaveChunk(image, "LIST", {1, 2, 3}, 3);
    PutWaveChunk(image, "fmt ", PcmFormatChunk(1, 8000, 8), 16);
    PutWaveChunk(image, "data", samples, 100);
    cases.push_back({"list chunk first", image, 12 + 12 + 24 + 8, 100, true});
  }
  {
    // A data size past the bytes, or one that reads as negative, takes the rest.
    std::vector<uint8_t> image = RiffHead();
    PutWaveChunk(image, "fmt ", PcmFormatChunk(1, 8000, 8), 16);
    PutWaveChunk(image, "data", samples, 5000);
    cases.push_back({"data size past the end", image, 44, 100, true});
    std::vector<uint8_t> negative = RiffHead();
    PutWaveChunk(negative, "fmt ", PcmFormatChunk(1, 8000, 8), 16);
    PutWaveChunk(negative, "data", samples, 0xFFFFFFF0u);
    cases.push_back({"negative data size", negative, 44, 100, true});
  }
  {
    std::vector<uint8_t> noData = RiffHead();
    PutWaveChunk(noData, "fmt ", PcmFormatChunk(1, 8000, 8), 16);
    cases.push_back({"no data chunk", noData, 0, 0, false});
    std::vector<uint8_t> hugeFormat = RiffHead();
    PutWaveChunk(hugeFormat, "fmt ", std::vector<uint8_t>(2000, 1), 2000);
    PutWaveChunk(hugeFormat, "data", samples, 100);
    cases.push_back({"format chunk too large", hugeFormat, 0, 0, false});
    std::vector<uint8_t> shortFormat = RiffHead();
    PutWaveChunk(shortFormat, "fmt ", PcmFormatChunk(1, 8000, 8), 400);
    cases.push_back({"format chunk past the end", shortFormat, 0, 0, false});
  }
  cases.push_back({"short header", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, 0, 0, false});
  std::vector<uint8_t> notWave = PcmWave(1, 8000, 8, samples);
  notWave[8] = 'A';
  cases.push_back({"another RIFF type", notWave, 0, 0, false});
  cases.push_back({"stereo 24-bit", PcmWave(2, 8000, 24, std::vector<uint8_t>(60, 1)), 44, 60, false});
  cases.push_back({"rate too low", PcmWave(1, 100, 8, samples), 44, 100, false});
  for (const TCase& c : cases) {
    const TWaveImage image = ParseWave(c.Image.data(), c.Image.size());
    EXPECT_EQ(image.DataSize, c.DataSize) << c.Name;
    if (c.DataSize) {
      EXPECT_EQ(image.DataOffset, c.DataOffset) << c.Name;
    }
    EXPECT_EQ(IsPlayablePcm(image), c.Playable) << c.Name;
    EXPECT_EQ(MakeSoundSamples(c.Image) != nullptr, c.Playable) << c.Name;
  }
  EXPECT_EQ(ParseWave(nullptr, 0).DataSize, 0u);
}

TEST(SoundMixer, ResamplesCentresAndClips) {
  // 8-bit mono at 22,050 a second: each source sample covers two output frames, the second
  // halfway to the next sample; 128 is silence.
  const std::vector<uint8_t> pcm{128, 192, 64};
  TMixVoice mono;
  mono.Pcm = pcm.data();
  mono.Frames = pcm.size();
  mono.Format = ParseWave(PcmWave(1, 22050, 8, pcm).data(), 60).Format;
  TMixVoice* voices[] = {&mono};
  int16_t out[2 * 8] = {};
  MixVoices(voices, 1, out, 8);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 64 << 7);  // halfway from 0 to 64 << 8, on both channels
  EXPECT_EQ(out[3], 64 << 7);
  EXPECT_EQ(out[4], 64 << 8);
  EXPECT_EQ(out[8], -(64 << 8));
  EXPECT_EQ(out[14], 0);  // past the end: silence, and the voice is finished
  EXPECT_TRUE(mono.Finished);

  // Two loud 16-bit stereo voices at the output rate clip instead of wrapping.
  std::vector<uint8_t> loud;
  for (int i = 0; i < 4; ++i) loud.insert(loud.end(), {0x00, 0x60, 0x00, 0xA0});  // +24576, -24576
  TMixVoice a, b;
  for (TMixVoice* v : {&a, &b}) {
    v->Pcm = loud.data();
    v->Frames = 4;
    v->Format = ParseWave(PcmWave(2, kMixRate, 16, loud).data(), 60).Format;
  }
  TMixVoice* both[] = {&a, &b};
  MixVoices(both, 2, out, 4);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_FALSE(a.Finished);
}

TEST(NullSoundOutput, VoicesEndAfterTheirDurationOnTheClock) {
  int64_t now = 1000;
  std::unique_ptr<ISoundOutput> output = MakeNullOutput([&now] { return now; });
  EXPECT_FALSE(output->Audible());
  // Half a second of 8-bit mono at 8,000 a second.
  auto half = MakeSoundSamples(PcmWave(1, 8000, 8, std::vector<uint8_t>(4000, 128)));
  ASSERT_TRUE(half);
  const uint32_t first = output->Start(half);
  const uint32_t second = output->Start(half);
  ASSERT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(output->PlayingCount(), 2u);
  now += 499;
  EXPECT_TRUE(output->Playing(first));
  output->Stop(second);
  EXPECT_FALSE(output->Playing(second));
  now += 1;
  EXPECT_FALSE(output->Playing(first));
  EXPECT_EQ(output->PlayingCount(), 0u);
  EXPECT_EQ(output->Start(nullptr), 0u);
  output->Start(half);
  output->StopAll();
  EXPECT_EQ(output->PlayingCount(), 0u);
}

// ALSA's "null" device (from its own configuration) takes the samples without a sound card.
TEST(AlsaSoundOutput, PlaysToTheNullDeviceUntilTheVoiceEnds) {
  std::unique_ptr<ISoundOutput> output = OpenAlsaOutput("null");
  if (!output) GTEST_SKIP() << "ALSA's null device cannot be opened here";
  EXPECT_TRUE(output->Audible());
  auto tenth = MakeSoundSamples(PcmWave(1, 8000, 16, std::vector<uint8_t>(1600, 0)));
  ASSERT_TRUE(tenth);
  const uint32_t voice = output->Start(tenth);
  ASSERT_NE(voice, 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output->Playing(voice) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(output->Playing(voice));
  EXPECT_EQ(output->PlayingCount(), 0u);
  // A voice stopped at once, and the output freed while another still plays.
  const uint32_t stopped = output->Start(tenth);
  output->Stop(stopped);
  EXPECT_FALSE(output->Playing(stopped));
  output->Start(tenth);
}

}  // namespace
}  // namespace qv::platform::sound
