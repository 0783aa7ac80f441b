#include "core/zip/Libzip.h"

#include <gtest/gtest.h>
#include <string>

using namespace qm;

namespace {

// A libzip that cannot be used is reported with the library's name and the
// loader's reason: a missing file, or a library that lacks the functions
// (zlib has none of them).
TEST(LibzipTest, AnUnusableLibraryIsReportedWithItsNameAndTheReason)
{
    struct TCase {
        const char* FileName;
        const char* Reason;
    } const cases[] = {
        {"libqm-absent-zip.so.4", "libqm-absent-zip.so.4"},
        {"libz.so.1", "zip_open"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FileName);
        const TLibzip library = TLibzip::Load(c.FileName);
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Error.rfind(std::string(c.FileName) + " cannot be loaded: ", 0), 0u) << library.Error;
        EXPECT_NE(library.Error.find(c.Reason), std::string::npos) << library.Error;
    }
}

TEST(LibzipTest, TheProgramsLibraryHasEveryFunction)
{
    EXPECT_TRUE(Libzip().IsLoaded()) << Libzip().Error;
    EXPECT_TRUE(TLibzip::Load("libzip.so.4").IsLoaded());
}

} // namespace
