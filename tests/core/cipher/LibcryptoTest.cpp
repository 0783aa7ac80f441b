#include "core/cipher/CipherError.h"
#include "core/cipher/Libcrypto.h"

#include <gtest/gtest.h>
#include <string>

using namespace qm;

namespace {

// A libcrypto that cannot be used refuses with the library's name and the
// loader's reason, never with a crash: a missing file, or a library that
// lacks the functions (zlib has none of them).
TEST(LibcryptoTest, AnUnusableLibraryIsRefusedWithItsNameAndTheReason)
{
    struct TCase {
        const char* FileName;
        const char* Reason;
    } const cases[] = {
        {"libqm-absent-crypto.so.3", "libqm-absent-crypto.so.3"},
        {"libz.so.1", "EVP_CIPHER_CTX_new"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FileName);
        const TLibcrypto library = TLibcrypto::Load(c.FileName);
        try {
            library.Checked();
            FAIL() << "no error";
        } catch (const TCipherError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(std::string("TLibcrypto.Load - ") + c.FileName + " cannot be loaded: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
        }
    }
}

TEST(LibcryptoTest, TheProgramsLibraryHasEveryFunction)
{
    const TLibcrypto& crypto = Libcrypto();
    unsigned char bytes[16] = {};
    EXPECT_EQ(crypto.RandBytes(bytes, sizeof bytes), 1);
    EXPECT_TRUE(TLibcrypto::Load("libcrypto.so.3").Error.empty());
}

} // namespace
