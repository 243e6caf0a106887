/*
 * Prepares each client-side test by starting the worker pool once per process and marking the
 * program as the client, then waits for closing worlds before the temporary directory goes.
 */
#include "ClientFixture.h"

#include <mutex>

#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Core/WorkerPool.h"
#include "UI/ClosingWorlds.h"
#include "UI/XSession.h"

namespace test {

void ClientInTempDir::SetUp() {
    InTempDir::SetUp();
    // Tests in one process share the pool, so a per-test start would repeat it.
    static std::once_flag pool;
    std::call_once(pool, [] { initAsync(); });
    programKind = ProgramKind::Client;
}

void ClientInTempDir::TearDown() {
    // Saves still running would write into the directory being removed; after a minute the test
    // fails and teardown goes on.
    EXPECT_TRUE(waitUntil([] { return !ClosingWorlds::anyBusy(); }, std::chrono::seconds(60)));
    InTempDir::TearDown();
}

}  // namespace test
