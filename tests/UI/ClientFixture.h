#pragma once
// The common start of a client-side test that runs screens in this process.
#include "TestSupport.h"

namespace test {

// A test in a working directory of its own, in a process that is the client:
// the worker pool is started (once per process) and the program knows itself
// as the client, so settings and logs take the client's names. Worlds the
// test's screens left finish their final saves before the directory goes.
class ClientInTempDir : public InTempDir {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace test
