// The audio device and looping sources, run on OpenAL Soft's null output, on
// its wave-file output (to hear what plays) and with no usable driver.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <AL/al.h>
#include <gtest/gtest.h>

#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"
#include "Presentation/Sound.h"
#include "Audio/WavReader.h"
#include "TestSupport.h"
#include "WavFiles.h"

namespace {

class Audio : public test::InTempDir {
protected:
    // Chooses the OpenAL driver before the library first reads its settings.
    // OpenAL Soft reads them once per process: when this process already
    // chose another driver (the whole program runs in one process), the test
    // runs again in a process of its own, whose result it reports; then this
    // returns false and the test body stops.
    bool useDriver(const std::string& driver, const std::string& config = "") {
        static std::string chosen;
        if (!chosen.empty() && (chosen != driver || !config.empty())) {
            const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
            const test::ProcessResult alone = test::runProgram(
                "/proc/self/exe", {std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name()},
                temp.path());
            EXPECT_EQ(alone.exitCode, 0) << alone.out << alone.err;
            return false;
        }
        chosen = driver;
        test::writeFile("alsoft.conf", config);
        setenv("ALSOFT_CONF", (temp.path() / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", driver.c_str(), 1);
        return true;
    }
    void TearDown() override {
        AudioManager::shutdown();
        InTempDir::TearDown();
    }
    // A loaded sound from a tone file written into assets/sounds.
    void loadTone(Sound& sound, double hz) {
        std::filesystem::create_directories("assets/sounds");
        test::writeFile("assets/sounds/" + sound.name + ".wav", test::toneWav(0.5, hz));
        loadSound(sound);
    }
};

ALint sourceInt(const AudioSource& source, ALenum what) {
    ALint value = 0;
    alGetSourcei(source.sourceName(), what, &value);
    return value;
}

TEST_F(Audio, InitialisesOnTheNullOutput) {
    if (!useDriver("null")) return;
    testing::internal::CaptureStdout();
    AudioManager::init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Kettlebrim] [INFO] Audio manager initialized.\n");
    EXPECT_NE(AudioManager::device, nullptr);
    EXPECT_NE(AudioManager::context, nullptr);
    AudioManager::shutdown();
    EXPECT_EQ(AudioManager::device, nullptr);
    EXPECT_EQ(AudioManager::context, nullptr);
}

TEST_F(Audio, SourcesKeepSwitchAndStopTheirLoop) {
    if (!useDriver("null")) return;
    AudioManager::init();
    Sound hum("hum"), whistle("whistle"), unloaded("unloaded");
    loadTone(hum, 220);
    loadTone(whistle, 880);
    ASSERT_NE(hum.buffer, 0u);
    ASSERT_NE(whistle.buffer, 0u);

    AudioSource source;
    ASSERT_NE(source.sourceName(), 0u);
    EXPECT_EQ(&source.getSound(), &Sound::NONE);
    EXPECT_EQ(sourceInt(source, AL_LOOPING), AL_TRUE);

    source.setSound(hum);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(ALuint(sourceInt(source, AL_BUFFER)), hum.buffer);
    // Let it play a little, then set the same sound again: no restart.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sourceInt(source, AL_SAMPLE_OFFSET) < 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ALint before = sourceInt(source, AL_SAMPLE_OFFSET);
    ASSERT_GE(before, 1000) << "the null output never advanced";
    source.setSound(hum);
    EXPECT_GE(sourceInt(source, AL_SAMPLE_OFFSET), before);

    // Switching while playing replaces the buffer and keeps playing.
    source.setSound(whistle);
    EXPECT_EQ(ALuint(sourceInt(source, AL_BUFFER)), whistle.buffer);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_LT(sourceInt(source, AL_SAMPLE_OFFSET), before) << "a new sound starts from its beginning";

    source.setSound(Sound::NONE);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
    source.setSound(hum);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    source.setSound(unloaded);  // never loaded: silence
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(Audio, ASourceAtACellIsHeardInTheWaveOutput) {
    const std::string out = (temp.path() / "heard.wav").string();
    if (!useDriver("wave", "[general]\nchannels = mono\nsample-type = int16\nfrequency = 22050\n[wave]\nfile = " + out + "\n"))
        return;
    AudioManager::init();
    ASSERT_NE(AudioManager::context, nullptr);
    std::filesystem::create_symlink(KB_ASSETS_DIR, "assets");
    loadSound(Sound::macerator);
    AudioManager::updateListener({10, 20, 31.5f}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    {
        AudioSource source;
        source.setPosition({12.5f, 20.5f, 30.5f});
        source.setSound(Sound::macerator);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    AudioManager::shutdown();

    std::ifstream heard(out, std::ios::binary);
    WavFormat format;
    ASSERT_TRUE(loadWavHeader(heard, out, format));
    ASSERT_EQ(format.bitsPerSample, 16);
    std::vector<int16_t> samples(size_t(format.dataSize) / 2);
    heard.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(samples.size(), 2000u);
    EXPECT_GT(peak, 1000) << "the output stayed silent";
}

TEST_F(Audio, WithoutADeviceOneErrorLineAndSilence) {
    if (!useDriver("no-such-driver")) return;
    testing::internal::CaptureStdout();
    AudioManager::init();
    Sound hum("hum");
    loadTone(hum, 220);
    AudioSource source;
    source.setPosition({1, 2, 3});
    source.setSound(hum);
    AudioManager::updateListener({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    source.setSound(Sound::NONE);
    AudioManager::shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
              "[Kettlebrim] [ERROR] alcOpenDevice failed: audio will be disabled\n"
              "[Kettlebrim] [INFO] Loading sound 'hum' ...\n");
    EXPECT_EQ(hum.buffer, 0u);
    EXPECT_EQ(source.sourceName(), 0u);
}

}  // namespace
