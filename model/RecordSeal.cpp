/*
 * Computes a keyed seal over a record's name and text and checks a given seal by computing it
 * again. Both paths get the key from UserKey, which reads the key file, makes it when missing, and
 * keeps the key in a process-wide map under a mutex. Hmac then runs the key and the parts through
 * CSha256, whose object serves one digest: any number of Add calls, then a single Finish.
 */
#include "model/RecordSeal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

#include "model/AppPaths.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"

namespace recordseal {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyName = "record.key";

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

class CSha256 {
public:
    void Add(std::string_view data)
    {
        m_Length += data.size();
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        std::size_t n = data.size();
        while (n > 0) {
            // Whole blocks skip the buffer only while it is empty, or bytes would be hashed out of
            // order. A first Add of 100 bytes compresses 64 and buffers 36; a next one of 30 fills
            // the block with 28 and leaves 2.
            if (m_Used == 0 && n >= 64) {
                Compress(p);
                p += 64;
                n -= 64;
                continue;
            }
            const std::size_t take = std::min<std::size_t>(64 - m_Used, n);
            std::memcpy(m_Block + m_Used, p, take);
            m_Used += take;
            p += take;
            n -= take;
            if (m_Used == 64) {
                Compress(m_Block);
                m_Used = 0;
            }
        }
    }
    SDigest Finish()
    {
        const std::uint64_t bits = m_Length * 8;
        // Add never leaves a full buffer, so m_Used is at most 63 and this byte fits.
        m_Block[m_Used++] = 0x80;
        // The last 8 bytes of the final block hold the bit length. With 55 bytes buffered m_Used
        // is now 56 and the length still fits; with 56 it is 57, so this block is zero-filled and
        // another one carries the length.
        if (m_Used > 56) {
            while (m_Used < 64) m_Block[m_Used++] = 0;
            Compress(m_Block);
            m_Used = 0;
        }
        while (m_Used < 56) m_Block[m_Used++] = 0;
        for (int i = 7; i >= 0; --i) m_Block[m_Used++] = static_cast<std::uint8_t>(bits >> (i * 8));
        Compress(m_Block);
        SDigest d{};
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) d[static_cast<std::size_t>(i * 4 + k)] = static_cast<std::uint8_t>(m_H[i] >> (24 - 8 * k));
        return d;
    }

private:
    void Compress(const std::uint8_t* block)
    {
        std::uint32_t w[64];
        // Words are put together by shifts, most significant byte first, so the digest does not
        // depend on the machine's byte order.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(block[i * 4]) << 24 | static_cast<std::uint32_t>(block[i * 4 + 1]) << 16 |
                   static_cast<std::uint32_t>(block[i * 4 + 2]) << 8 | block[i * 4 + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = m_H[0], b = m_H[1], c = m_H[2], d = m_H[3], e = m_H[4], f = m_H[5], g = m_H[6], h = m_H[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        m_H[0] += a;
        m_H[1] += b;
        m_H[2] += c;
        m_H[3] += d;
        m_H[4] += e;
        m_H[5] += f;
        m_H[6] += g;
        m_H[7] += h;
    }

    std::uint32_t m_H[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t m_Block[64] = {};
    std::size_t m_Used = 0;
    std::uint64_t m_Length = 0;
};

// Reads the key file: a private regular file of this user holding the key. 0, ENOENT
// when missing, or why it cannot serve.
int ReadKey(const COwnFolder& folder, std::string& key, std::string& why)
{
    struct stat st {};
    std::string text;
    // With the limit at the key's size, a longer file fails here with EFBIG; a shorter one reads
    // well and is caught by the size check below.
    const int err = folder.ReadRegular(kKeyName, kKeyBytes, text, &st);
    if (err == ENOENT) return ENOENT;
    if (err != 0) {
        why = std::strerror(err);
        return err;
    }
    // A permission bit for group or others disqualifies the file: 0600 & 077 is 0, but 0640 & 077
    // is 040.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = "it is not the user's private file";
        return EPERM;
    }
    if (text.size() != kKeyBytes) {
        why = "it does not hold a key";
        return EINVAL;
    }
    key = std::move(text);
    return 0;
}

// Makes the key file with a new random key (never over one another process made).
int MakeKey(const COwnFolder& folder, std::string& why)
{
    std::string key(kKeyBytes, '\0');
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from what it has.
    for (std::size_t got = 0; got < key.size();) {
        const ssize_t n = ::getrandom(key.data() + got, key.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::strerror(errno);
            return errno;
        }
        got += static_cast<std::size_t>(n);
    }
    SWriteOptions o;
    o.mode = 0600;
    // Replacing a key that another process has just made would invalidate the seals already made
    // with it.
    o.createOnly = true;
    o.syncFolder = true;
    const int err = folder.WriteFile(kKeyName, key, o);
    if (err != 0 && err != EEXIST) why = std::strerror(err);
    return err;
}

} // namespace

SDigest Sha256(std::string_view data)
{
    CSha256 h;
    h.Add(data);
    return h.Finish();
}

namespace {

// HMAC-SHA-256 of the parts one after the other.
SDigest Hmac(std::string_view key, std::initializer_list<std::string_view> parts)
{
    std::string k(key);
    // HMAC works on a key of one 64-byte block: a longer one is replaced by its digest, a shorter
    // one is filled up with zeros.
    if (k.size() > 64) {
        const SDigest d = Sha256(k);
        k.assign(d.begin(), d.end());
    }
    k.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (std::size_t i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    CSha256 in;
    in.Add(inner);
    // The parts run together without a mark between them: "ab", "c" gives the same result as "a",
    // "bc". Callers that need the border must pass a separator.
    for (std::string_view part : parts) in.Add(part);
    const SDigest d = in.Finish();
    CSha256 out;
    out.Add(outer);
    out.Add(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    return out.Finish();
}

} // namespace

SDigest HmacSha256(std::string_view key, std::string_view data)
{
    return Hmac(key, {data});
}

std::string Hex(const SDigest& d)
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(d.size() * 2);
    for (std::uint8_t b : d) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

std::string KeyFile()
{
    return apppaths::DataFolder() + kKeyName;
}

bool UserKey(std::string& key, std::string* why)
{
    // Read once per data folder (tests give the program other homes).
    static std::mutex lock;
    // Only a key that was read successfully is kept, so a failure is tried again at the next call,
    // while a later change of the key file goes unnoticed until the program restarts.
    static std::map<std::string, std::string> keys;
    const std::string folderPath = apppaths::DataFolder();
    // Held through reading and making the file, so threads of this process do not compete to
    // create it.
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = keys.find(folderPath); it != keys.end()) {
        key = it->second;
        return true;
    }
    std::string reason;
    if (!apppaths::CreateFolder(folderPath).empty()) {
        // Without the folder there is no key; the reason is the folder's.
    }
    const COwnFolder folder(folderPath);
    int err = folder.IsOpen() ? ReadKey(folder, key, reason) : folder.Error();
    if (err == ENOENT) {
        err = MakeKey(folder, reason);
        // The key is read back even after our own write; on EEXIST this picks up the key of the
        // process that was faster, so both use the same one.
        if (err == 0 || err == EEXIST) err = ReadKey(folder, key, reason);
    }
    if (err != 0) {
        if (why) *why = ownfiles::Escaped(folder.PathOf(kKeyName)) + ": " + (reason.empty() ? std::strerror(err) : reason);
        return false;
    }
    keys[folderPath] = key;
    return true;
}

std::string Seal(std::string_view name, std::string_view text)
{
    std::string key;
    if (!UserKey(key)) return {};
    // The zero byte marks where the name ends, so moving characters between name and text changes
    // the seal. Its length is given because a view made from "\0" alone would be empty.
    return Hex(Hmac(key, {name, std::string_view("\0", 1), text}));
}

bool IsSealed(std::string_view name, std::string_view text, std::string_view seal)
{
    const std::string expected = Seal(name, text);
    // An empty result means there is no key; without this test an empty seal would then pass as
    // valid.
    if (expected.empty() || expected.size() != seal.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length instead of stopping at the first, so the time
    // taken does not tell how many characters matched. An uppercase seal does not match.
    for (std::size_t i = 0; i < seal.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ seal[i]);
    return diff == 0;
}

} // namespace recordseal
