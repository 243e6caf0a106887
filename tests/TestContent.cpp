/*
 * Adds a gtest listener at static initialization. After every test it shuts down the game content,
 * replaces the controller registry with an empty one and counts the ended test. contentRound
 * exposes that count, so PerTest values notice a new test.
 */
#include "TestContent.h"

#include <gtest/gtest.h>

#include "Controller/ControllerRegistry.h"
#include "World/GameContent.h"

namespace test {

namespace {

uint64_t endedTests = 0;

class ContentReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        shutdownGameContent();
        controllerRegistry = ControllerRegistry();
        ++endedTests;
    }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ContentReset);
    return true;
}();

}  // namespace

uint64_t contentRound() {
    (void)installed;
    return endedTests;
}

}  // namespace test
