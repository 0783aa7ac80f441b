#pragma once
#include "PictureBytes.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ExplorerForm.h"
#include "tests/core/storage/StorageTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QListWidget>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <zip.h>

namespace qm::test {

// The time the tests' face packs are written at.
inline const QDateTime kPackStamp(QDate(2020, 6, 14), QTime(9, 30, 5));

inline QImage SolidImage(int w, int h, const QColor& c = Qt::darkCyan)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// One entry of a hand-made archive: a name, its bytes, and how it is stored.
struct TRawEntry {
    QByteArray Name;
    QByteArray Data;
    bool Deflate = false;
    bool Encrypt = true;
};

// Writes an archive entry by entry with libzip, as a foreign writer might.
inline bool WriteRawZip(const QString& path, const QList<TRawEntry>& entries, const QString& password)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    const QByteArray pw = password.toUtf8();
    for (const TRawEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.Name.constData(), src, ZIP_FL_ENC_RAW);
        if (i < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(i), e.Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (e.Encrypt)
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, pw.constData());
    }
    return zip_close(z) == 0;
}

// Every file and folder below a folder, relative to it, sorted.
inline QStringList Below(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline QString PackPassword() { return AppSettings::FacePackPassword(); }

// The file-transfer dialog as tests see it: sent files are noted, a receive
// gives what the test set.
class TRecordingTransfer final : public IFileTransferService {
public:
    TRecordingTransfer(QStringList& sent, TReceivedFile received = {}) : FSent(sent), FReceived(std::move(received)) {}
    void SendFile(QWidget*, const QString& attachment) override { FSent << attachment; }
    TReceivedFile ReceiveFile(const QString& extension, const QString& downloadPath) override
    {
        Asked << extension + QLatin1Char('|') + downloadPath;
        return FReceived;
    }
    QStringList Asked;

private:
    QStringList& FSent;
    TReceivedFile FReceived;
};

// A modal run of the file picker as a user makes it: the folder it opened
// on is noted, the file whose name holds fileName is clicked, and whether
// the picker then asked to close is noted.
struct TPickerRun {
    QStringList Folders;
    bool Closed = false;
    int Pick(QDialog& dialog, const QString& fileName)
    {
        auto* picker = qobject_cast<TExplorerForm*>(&dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return 2;
        Folders << picker->CurrentPath();
        QListWidget* list = picker->FileBrowserList();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().contains(fileName))
                picker->FileBrowserListItemClick(row);
        Closed = picker->NeedClose();
        return 1;
    }
};

} // namespace qm::test
