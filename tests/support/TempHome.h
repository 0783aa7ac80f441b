#pragma once
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm::test {

// A private home for one test: the Documents folder, the settings file and
// the program folder (with the data files copied from the source tree's
// data/ folder) all live in a fresh temporary folder.
class TTempHome {
public:
    TTempHome();
    ~TTempHome();
    QString Root() const { return FDir.path(); }
    QString Documents() const { return FDir.path() + QStringLiteral("/Documents"); }
    QString ExeDir() const { return FDir.path() + QStringLiteral("/program"); }
    // Writes a small picture library (small solid-colour pictures) into the
    // database folder.
    void WriteLibrary(int pictures = 4) const;

private:
    QTemporaryDir FDir;
};

// Fixture giving every test its own TTempHome.
class TTempHomeTest : public ::testing::Test {
protected:
    TTempHome Home;
};

QString SourceDir(); // the project's source folder
QString BinaryDir(); // the build folder

} // namespace qm::test
