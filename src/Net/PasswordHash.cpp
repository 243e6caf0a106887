#include "Net/PasswordHash.h"

#include <condition_variable>
#include <mutex>

#include <crypto++/scrypt.h>

#include "Net/SecureRandom.h"

namespace {

constexpr size_t saltAt = 1, keyAt = 65, paramsAt = 129, partSize = 64;

// Each running derivation holds 128 × r × N bytes (16 MiB by default); a
// burst of log-ins waits here instead of exhausting memory, in the order it
// came: the order in which the server hands out its handshakes is the order
// in which their checks run, so none waits behind later ones.
class DerivationSlots {
public:
    void acquire() {
        std::unique_lock lock(mutex);
        const uint64_t ticket = nextTicket++;
        freed.wait(lock, [&] { return ticket < released + slots; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            ++released;
        }
        freed.notify_all();
    }

private:
    static constexpr uint64_t slots = 4;
    std::mutex mutex;
    std::condition_variable freed;
    uint64_t nextTicket = 0;
    uint64_t released = 0;
};

DerivationSlots derivations;

void derive(const std::string& password, const uint8_t* salt, uint64_t cost, uint64_t blockSize,
            uint64_t parallelism, uint8_t* key) {
    derivations.acquire();
    struct Release {
        ~Release() { derivations.release(); }
    } release;
    CryptoPP::Scrypt scrypt;
    scrypt.DeriveKey(key, partSize, reinterpret_cast<const CryptoPP::byte*>(password.data()), password.size(), salt,
                     partSize, cost, blockSize, parallelism);
}

// scrypt takes 128 * r * N bytes per lane: the work factors a user file may
// ask for stay within what a server can afford on every log-in (the default
// takes 16 MiB), so a damaged or hand-edited file refuses its log-in rather
// than exhausting the server's memory.
constexpr uint64_t maxDerivationBytes = uint64_t(64) << 20;

bool acceptedParams(uint8_t log2Cost, uint8_t blockSize, uint8_t parallelism) {
    return log2Cost >= 10 && log2Cost <= 20 && blockSize >= 1 && blockSize <= 16 && parallelism >= 1 &&
           parallelism <= 4 && (uint64_t(128) * blockSize << log2Cost) <= maxDerivationBytes;
}

}  // namespace

void PasswordHash::set(const std::string& password) {
    bytes.fill(0);
    bytes[0] = typeScrypt;
    fillSecureRandom(&bytes[saltAt], partSize);
    bytes[paramsAt] = defaultLog2Cost;
    bytes[paramsAt + 1] = defaultBlockSize;
    bytes[paramsAt + 2] = defaultParallelism;
    derive(password, &bytes[saltAt], uint64_t(1) << defaultLog2Cost, defaultBlockSize, defaultParallelism,
           &bytes[keyAt]);
}

void PasswordHash::setLegacy(const std::string& password) {
    bytes.fill(0);
    bytes[0] = typeLegacy;
    fillSecureRandom(&bytes[saltAt], partSize);
    derive(password, &bytes[saltAt], 2, 8, 1, &bytes[keyAt]);
}

bool PasswordHash::isCurrent() const {
    return type() == typeScrypt && bytes[paramsAt] >= defaultLog2Cost;
}

PasswordHash::Check PasswordHash::check(const std::string& password) const {
    uint8_t key[partSize];
    if (type() == typeLegacy) {
        derive(password, &bytes[saltAt], 2, 8, 1, key);
    } else if (type() == typeScrypt) {
        const uint8_t log2Cost = bytes[paramsAt], blockSize = bytes[paramsAt + 1], parallelism = bytes[paramsAt + 2];
        if (!acceptedParams(log2Cost, blockSize, parallelism)) return Check::Unusable;
        derive(password, &bytes[saltAt], uint64_t(1) << log2Cost, blockSize, parallelism, key);
    } else {
        return Check::Unusable;
    }
    return constantTimeEqual(key, &bytes[keyAt], partSize) ? Check::Match : Check::Mismatch;
}
