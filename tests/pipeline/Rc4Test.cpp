/*
 * Checks rc4::apply on key, plaintext and hex ciphertext triples by running it twice in place,
 * once to encrypt and once to restore the text, and checks that kClassFileKey is eleven printable
 * ASCII characters.
 */
#include "Rc4.h"
#include "ClassFileKey.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <string>

namespace {

struct Rc4Vector { const char *key; const char *plain; const char *cipherHex; };

// The published test vectors.
const Rc4Vector kVectors[] = {
    {"Key", "Plaintext", "bbf316e8d940af0ad3"},
    {"Wiki", "pedia", "1021bf0420"},
    {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
};

TEST(Rc4, MatchesPublishedVectorsAndIsItsOwnInverse)
{
    for (const auto &v : kVectors) {
        QByteArray data(v.plain);
        rc4::apply(v.key, reinterpret_cast<std::uint8_t *>(data.data()), data.size());
        EXPECT_EQ(data.toHex().toStdString(), v.cipherHex) << v.key;
        // The same key gives the same keystream, so a second pass XORs it away and the plaintext
        // returns.
        rc4::apply(v.key, reinterpret_cast<std::uint8_t *>(data.data()), data.size());
        EXPECT_EQ(data.toStdString(), v.plain) << v.key;
    }
}

TEST(Rc4, ClassFileKeyIsElevenAsciiCharacters)
{
    std::string key(kClassFileKey);
    ASSERT_EQ(key.size(), 11u);
    // Each character must lie strictly between space (32) and DEL (127), so blanks and control
    // bytes fail.
    for (char c : key)
        EXPECT_TRUE(c > 32 && c < 127);
}

} // namespace
