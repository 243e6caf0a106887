// The client's "servers.dat" as it may lie on disk: the table is read from
// the file (an undecodable file leaves it empty), and a table that decoded
// is written back to the same bytes; a log-in recorded afterwards lands in
// front and the file it writes reads back to the table.
#include <fstream>

#include "Fuzz/FuzzTarget.h"
#include "Net/ServerSessions.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    std::vector<ServerSession> decoded;
    if (decodeServerSessions(data, size, decoded)) {
        const Bytes again = encodeServerSessions(decoded);
        fuzz::check(again.size() <= size && std::equal(again.begin(), again.end(), data),
                    "a server table changes on its way through its bytes");
    }
    {
        std::ofstream file("servers.dat", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    initServerSessionTable();
    const std::vector<ServerSession> table = getServerSessions();
    fuzz::check(table.size() == decoded.size(), "the table read from the file is not the file's");
    UserDB::SessionID id;
    id.bytes.fill(1);
    setServerSession("example.org", "mallory", id);
    const std::vector<ServerSession> after = getServerSessions();
    fuzz::check(!after.empty() && after[0].host == "example.org" && after[0].user == "mallory" && after[0].id == id,
                "a recorded log-in is not in front");
    initServerSessionTable();
    const std::vector<ServerSession> reread = getServerSessions();
    fuzz::check(reread.size() == after.size() && std::equal(reread.begin(), reread.end(), after.begin()),
                "the file written does not read back to the table");
}

std::vector<Bytes> seeds() {
    UserDB::SessionID a, b;
    a.bytes.fill(0xaa);
    b.bytes.fill(0xbb);
    return {
        encodeServerSessions({{"localhost", "alice", a}, {"192.168.1.5", "bob", b}}),
        encodeServerSessions({}),
        encodeServerSessions({{"", "", a}}),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
