#include "ClientFixture.h"

#include <mutex>

#include "Core/Program.h"
#include "Core/WorkerPool.h"

namespace test {

void ClientInTempDir::SetUp() {
    InTempDir::SetUp();
    static std::once_flag pool;
    std::call_once(pool, [] { initAsync(); });
    programKind = ProgramKind::Client;
}

}  // namespace test
