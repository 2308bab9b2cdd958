// Password hashes with libsodium's crypto_pwhash (Argon2id): salted,
// memory-hard, each hash text carrying its own salt and limits, so that a
// hash made with today's limits still checks after they are raised.
//
//   rm::records::SodiumHasher hasher;               // sodium_init once
//   std::string h = hasher.hash("s3cret-pw");       // "$argon2id$v=19$m=65536,t=2,p=1$..."
//   hasher.matches(h, "s3cret-pw");                 // true
#pragma once

#include "records/people.h"

namespace rm::records {

class SodiumHasher final : public PasswordHasher {
public:
    // The interactive limits (crypto_pwhash_OPSLIMIT_INTERACTIVE and
    // crypto_pwhash_MEMLIMIT_INTERACTIVE: 64 MiB, well under a second);
    // throws when the library cannot start.
    SodiumHasher();
    std::string hash(std::string_view password) override;
    bool matches(std::string_view hash, std::string_view password) override;
};

}  // namespace rm::records
