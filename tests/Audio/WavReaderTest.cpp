/*
 * Tests the WAV header reader and sound loading against byte strings built by test::wavBytes.
 * Header variants go to loadWavHeader through an istringstream while stdout is captured. An
 * accepted header must yield the default format, print nothing and leave the stream at the first
 * sample byte. A refused one must print exactly one error line naming the file and the reason. A
 * fixture then writes unusable files in a temporary directory and expects loadSound to end the
 * process, reading the reason back from the client log.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Presentation/Sound.h"
#include "Audio/WavReader.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "TestSupport.h"
#include "WavFiles.h"

namespace {

// One row of the header table: a label that also serves as the trace and as a key in the loop, the
// parts handed to wavBytes, and the reason expected in the log.
struct HeaderCase {
    const char* what;
    test::WavParts parts;
    const char* error;  // empty when the header is accepted
};

// Each variant starts from default WavParts and changes one thing, so every accepted row can be
// checked against the same mono 16-bit 22050 Hz format with 8 data bytes.
std::vector<HeaderCase> headerCases() {
    std::vector<HeaderCase> cases;
    cases.push_back({"plain mono 16-bit", {}, ""});
    test::WavParts list;
    list.chunksBeforeData = {{"LIST", "INFOISFT"}};
    cases.push_back({"a LIST chunk is skipped", list, ""});
    test::WavParts odd;
    odd.chunksBeforeData = {{"LIST", "abc"}, {"JUNK", "x"}};
    cases.push_back({"odd chunks are followed by their pad byte", odd, ""});
    test::WavParts eighteen;
    eighteen.formatSize = 18;
    cases.push_back({"an 18-byte format chunk", eighteen, ""});
    test::WavParts fact;
    fact.chunksBeforeData = {{"fact", "abcd"}};
    // Unlike the LIST and JUNK chunks above, a chunk named this way is not skipped; the reader
    // reports that the data tag is missing.
    cases.push_back({"a lowercase chunk before data", fact, "file is not a valid WAVE file (doesn't have 'data' tag)"});
    test::WavParts huge;
    huge.chunksBeforeData = {{"LIST", "abcd"}};
    // wavBytes gives this LIST chunk a size that fits; the test loop patches that size afterwards
    // so the chunk reaches past the end.
    cases.push_back({"a chunk size beyond the file", huge, "a chunk's size reaches beyond the end of the file"});
    test::WavParts longData;
    longData.dataSize = 9;
    cases.push_back({"a data size beyond the file", longData, "the data size reaches beyond the end of the file"});
    test::WavParts negative;
    // With the top bit set, the 32-bit size is negative when read as a signed number, which is the
    // reason expected.
    negative.dataSize = 0x80000000u;
    cases.push_back({"a data size below 0", negative, "the data size is below 0"});
    test::WavParts shortFormat;
    shortFormat.formatSize = 14;
    cases.push_back({"a format chunk under 16 bytes", shortFormat, "the format chunk is shorter than 16 bytes"});
    return cases;
}

TEST(WavReader, ReadsHeadersAndRefusesDamagedOnes) {
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.what);
        std::string bytes = test::wavBytes(c.parts);
        // Only this row is patched. The byte right after the LIST tag is the lowest byte of the
        // little-endian chunk size, so writing 0x40 over the size 4 makes the chunk claim 64
        // bytes, more than the file has left.
        if (std::string(c.what) == "a chunk size beyond the file") bytes[bytes.find("LIST") + 4] = '\x40';
        std::istringstream in(bytes);
        // Used only for its default samples, the bytes that must follow the header in the stream.
        test::WavParts defaults;
        WavFormat format;
        // The reader reports through the log, which prints to stdout here; capturing it lets the
        // test compare the exact line.
        testing::internal::CaptureStdout();
        const bool ok = loadWavHeader(in, "x.wav", format);
        const std::string log = testing::internal::GetCapturedStdout();
        // A non-empty reason means the header must be refused with exactly that line; accepted
        // rows go on to the format checks.
        if (*c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(log, std::string("[Kettlebrim] [ERROR] Cannot load sound file 'x.wav': ") + c.error + "\n");
            continue;
        }
        ASSERT_TRUE(ok) << log;
        EXPECT_EQ(log, "");
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(format.sampleRate, 22050);
        EXPECT_EQ(format.dataSize, 8);
        std::string samples(8, '\0');
        // Reading the next 8 bytes proves the reader stopped exactly at the start of the data,
        // neither before nor past it.
        in.read(samples.data(), 8);
        EXPECT_EQ(samples, defaults.samples) << "the reader must stop at the first sample byte";
    }
}

TEST(WavReader, ShortOrForeignFilesNameTheirFault) {
    // A valid default file; each case below is a slice of it or the same file with one tag
    // replaced. substr(0, 12) ends just after the WAVE tag. substr(0, 26) keeps the 12-byte RIFF
    // header, the 8-byte fmt chunk header and only 6 bytes of the format body.
    const std::string whole = test::wavBytes({});
    const std::pair<std::string, const char*> cases[] = {
        {"", "could not read RIFF"},
        {"RIFX" + whole.substr(4), "file is not a valid WAVE file (header doesn't begin with RIFF)"},
        {whole.substr(0, 8) + "AVI " + whole.substr(12), "file is not a valid WAVE file (header doesn't contain WAVE)"},
        {whole.substr(0, 12), "could not read fmt/0"},
        {whole.substr(0, 26), "the format chunk's size reaches beyond the end of the file"},
    };
    for (const auto& [bytes, error] : cases) {
        SCOPED_TRACE(error);
        std::istringstream in(bytes);
        WavFormat format;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadWavHeader(in, "x.wav", format));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("[Kettlebrim] [ERROR] Cannot load sound file 'x.wav': ") + error + "\n");
    }
}

// Runs each test in a temporary directory as the client program, so loadSound looks under
// assets/sounds there and the crash is logged to kettlebrim-client.log.
class SoundFiles : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        programKind = ProgramKind::Client;
        std::filesystem::create_directories("assets/sounds");
    }
    // Loading a sound that must end the program; returns the log's last line.
    std::string crashLineOf(const std::string& name, const std::string& bytes) {
        // With empty bytes no file is written, so the load meets a missing file.
        if (!bytes.empty()) test::writeFile("assets/sounds/" + name + ".wav", bytes);
        // The load runs in a death-test child. Log::init is called inside it so that the child
        // writes the log file the parent reads afterwards. The empty pattern accepts any stderr
        // output.
        EXPECT_DEATH(
            {
                Log::init();
                Sound sound(name);
                loadSound(sound);
            },
            "");
        std::vector<std::string> lines = test::lines(test::readFile("kettlebrim-client.log"));
        // An empty log yields an empty string, which then fails the comparison instead of indexing
        // out of range.
        return lines.empty() ? "" : lines.back();
    }
};

TEST_F(SoundFiles, UnusableFilesEndTheProgramWithTheirReason) {
    test::WavParts stereo;
    stereo.channels = 2;
    EXPECT_EQ(crashLineOf("stereo", test::wavBytes(stereo)),
              "[Kettlebrim] [ERROR] [CRASH] Unsupported audio format (channels=2, bitsPerSample=16)");
    test::WavParts fact;
    fact.chunksBeforeData = {{"fact", "abcd"}};
    // A refused header ends the program with this general line; the reader's reason is logged on
    // the line before it.
    EXPECT_EQ(crashLineOf("fact", test::wavBytes(fact)), "[Kettlebrim] [ERROR] [CRASH] Failed to load the WAV header!");
    const std::vector<std::string> missing = test::lines(
        (crashLineOf("missing", ""), test::readFile("kettlebrim-client.log")));
    // The first line is not checked. The second carries the reason with the full path, and the
    // third is the crash.
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[1], "[Kettlebrim] [ERROR] Cannot load sound file 'assets/sounds/missing.wav': could not read RIFF");
    EXPECT_EQ(missing[2], "[Kettlebrim] [ERROR] [CRASH] Failed to load the WAV header!");
}

// Being none belongs to the NONE static itself and not to an empty name: a sound built from an
// empty name is not none.
TEST(SoundKinds, OnlyTheSilentStaticIsNone) {
    EXPECT_TRUE(Sound::NONE.isNone());
    EXPECT_FALSE(Sound("").isNone());
    EXPECT_FALSE(Sound::fire.isNone());
}

}  // namespace
