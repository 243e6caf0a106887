#pragma once
// Every test starts with empty registries: after each test the game's content
// and whatever stand-ins the test registered are shut down (World/GameContent.h),
// so a test program runs whole exactly as it runs one test per process.
#include <cstdint>
#include <optional>

namespace test {

// Counts the tests that have ended in this process.
uint64_t contentRound();

// A value made once per test, such as the stand-ins a test registers: made
// by the first get() of a test, dropped when the registries are emptied.
template <typename T>
class PerTest {
public:
    template <typename Make>
    const T& get(Make make) {
        if (!value || round != contentRound()) {
            value.reset();
            value.emplace(make());
            round = contentRound();
        }
        return *value;
    }

private:
    std::optional<T> value;
    uint64_t round = 0;
};

}  // namespace test
