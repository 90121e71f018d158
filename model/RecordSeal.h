// The seal of the program's change records: an HMAC-SHA-256 over the record's name and
// text with a key of this user, made at random once and kept in the user's data folder
// (record.key, mode 0600). Whoever can only put files into a folder cannot read the key,
// so a record there that carries a valid seal was written by this user's program; a
// record from another user, another machine's key or someone else's hand does not.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace recordseal {

using SDigest = std::array<std::uint8_t, 32>;

SDigest Sha256(std::string_view data);
SDigest HmacSha256(std::string_view key, std::string_view data);
// Lowercase hex of a digest.
std::string Hex(const SDigest& d);

// The key file: <data folder>/record.key.
std::string KeyFile();
// This user's key, read from the key file, which is made when missing. False when there
// is none and none can be made (the key file is not a private regular file of the user,
// or the data folder cannot be written); why then tells the reason.
bool UserKey(std::string& key, std::string* why = nullptr);

// The seal of a record named `name` with that text, in hex; "" without a key.
std::string Seal(std::string_view name, std::string_view text);
// Whether seal is the seal of that record under this user's key.
bool IsSealed(std::string_view name, std::string_view text, std::string_view seal);

} // namespace recordseal
