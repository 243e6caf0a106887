// Lines a client can make the server repeat are written once a minute per
// kind and address, with the count of the rest.
#include <gtest/gtest.h>

#include "Net/FoldedLog.h"

namespace {

// Counts overlapping matches too, because each search resumes one character past the last hit; for
// example, "aa" occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The five lines from a share the key (Error, "duplicate", a), so only the first is written. b and
// the Info "created" line have keys of their own, so each is written once.
TEST(FoldedLog, TheFirstLineOfAMinuteIsWrittenAndTheRestCountedByKindAndAddress) {
    const PeerAddress a{4, 0x7F000005}, b{4, 0x7F000006};
    const NetClock::time_point start = NetClock::now();
    FoldedLog log;
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 5; ++i) {
        log.write(FoldedLog::Level::Error, "duplicate", a, "duplicate " + std::to_string(i) + " from a",
                  start + std::chrono::seconds(i));
    }
    log.write(FoldedLog::Level::Error, "duplicate", b, "duplicate 1 from b", start);
    log.write(FoldedLog::Level::Info, "created", a, "created 1 from a", start);
    // At 30 s the minute has not ended, so flushing adds no count line.
    log.flush(start + std::chrono::seconds(30));
    std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(written, "duplicate 1 from a"), 1u);
    EXPECT_EQ(occurrences(written, "duplicate 1 from b"), 1u);
    EXPECT_EQ(occurrences(written, "created 1 from a"), 1u);
    EXPECT_EQ(occurrences(written, "from a"), 2u) << written;
    EXPECT_EQ(occurrences(written, "more like this"), 0u);

    // The minute is over: one count line for what was folded, none where
    // nothing was; the next line is written again.
    testing::internal::CaptureStdout();
    log.flush(start + std::chrono::seconds(62));
    log.write(FoldedLog::Level::Error, "duplicate", a, "duplicate 6 from a", start + std::chrono::seconds(63));
    written = testing::internal::GetCapturedStdout();
    EXPECT_NE(written.find("[ERROR] 4 more like this from 127.0.0.5 in the last minute, the last: duplicate 5 from a"),
              std::string::npos)
        << written;
    EXPECT_EQ(occurrences(written, "more like this"), 1u) << written;
    EXPECT_NE(written.find("duplicate 6 from a"), std::string::npos);
}

TEST(FoldedLog, AddressesAreWrittenAsPeopleReadThem) {
    EXPECT_EQ(describePeer(PeerAddress{4, 0xC0A80101}), "192.168.1.1");
    // An IPv6 PeerAddress holds only the top 64 bits. describePeer shows them as a /64, while
    // describeSource keeps only the top 48 bits as a /48.
    EXPECT_EQ(describePeer(PeerAddress{6, 0x20010DB800000001}), "2001:db8:0:1::/64");
    EXPECT_EQ(describePeer(PeerAddress{}), "an unknown address");
    EXPECT_EQ(describeSource(PeerAddress{4, 0xC0A80101}), "192.168.1.1");
    EXPECT_EQ(describeSource(PeerAddress{6, 0x20010DB800070000}), "2001:db8:7::/48");
    EXPECT_EQ(describeSource(PeerAddress{6, 0x20010DB800000000}), "2001:db8::/48");
    EXPECT_EQ(describeSource(PeerAddress{6, 0x2001000000000000}), "2001::/48");
}

TEST(FoldedLog, TheSlash64sOfOneNetworkFoldAsOneSource) {
    const NetClock::time_point start = NetClock::now();
    FoldedLog log;
    testing::internal::CaptureStdout();
    // 300 /64s of 2001:db8:5::/48, and one of another /48.
    for (uint64_t n = 0; n < 300; ++n) {
        // The 300 addresses differ only in their low 16 bits, so they all share the /48 source. n
        // = 0 is written, and the count line quotes n = 299, giving two matches.
        log.write(FoldedLog::Level::Info, "created", PeerAddress{6, 0x20010DB800050000 | n},
                  "created from /64 " + std::to_string(n), start);
    }
    log.write(FoldedLog::Level::Info, "created", PeerAddress{6, 0x20010DB800060000}, "created elsewhere", start);
    log.flush(start + std::chrono::seconds(61));
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(written, "created from /64"), 2u) << written;
    EXPECT_NE(written.find("299 more like this from 2001:db8:5::/48 in the last minute, the last: created from /64 299"),
              std::string::npos)
        << written;
    EXPECT_EQ(occurrences(written, "created elsewhere"), 1u);
}

}  // namespace
