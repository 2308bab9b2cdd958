/*
 * Makes and checks password hash texts with libsodium, which the constructor must have started
 * before either method is used.
 */
#include "records/sodium/sodium_hasher.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <sodium.h>

namespace rm::records {

SodiumHasher::SodiumHasher()
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
}

std::string SodiumHasher::hash(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    // On failure, typically too little memory, the result is an empty text, which matches()
    // refuses for every password.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return std::string(out);
}

bool SodiumHasher::matches(std::string_view hash, std::string_view password)
{
    // crypto_pwhash_str_verify reads a terminated text of at most
    // crypto_pwhash_STRBYTES.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    // At most crypto_pwhash_STRBYTES - 1 bytes are copied in, so the zero fill leaves a
    // terminator.
    char text[crypto_pwhash_STRBYTES] = {};
    std::memcpy(text, hash.data(), hash.size());
    return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

}  // namespace rm::records
