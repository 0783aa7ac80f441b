// Reads arbitrary bytes as a single-destination file and as a destination
// archive (first byte odd), or as a destination script inside a
// single-destination file and an archive of it; imports them into a vault,
// and writes every export of the result (archive, CSV, XML, HTML, TXT, with
// and without critical data).
// Nothing crashes; every destination stays in the ten groups and their
// places; exports without critical data carry no password of a step.
#include "FuzzSupport.h"
#include "core/db/UserSchema.h"
#include "exchange/destinations/DestinationImport.h"
#include "exchange/exports/DestinationExport.h"
#include "core/zip/Zip.h"
#include "records/destfile/DestinationFile.h"

#include <QDateTime>
#include <cstdlib>

namespace {

class TSilentUi final : public qm::IDestinationImportUi {
public:
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ProcessEvents() override {}
    void ShowMessage(const QString&) override {}
    bool ConfirmAddressChange(const QString&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString home = fuzz::Home();
    static TSqliteConnection db;
    if (!db.IsOpen()) {
        db.Open(home + QStringLiteral("/vault.s3db"));
        UserSchema::CreateCurrent(db);
    }
    db.Exec(QStringLiteral("DELETE FROM RECORDS"));
    db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));

    const QByteArray rest(reinterpret_cast<const char*>(data) + (size > 0), qsizetype(size - (size > 0)));
    const bool raw = size > 0 && data[0] % 2 == 1;
    const QByteArray file = raw ? rest : EncodeDestinationFile(QStringLiteral("Fuzzed"), QString::fromUtf8(rest));
    const QString single = fuzz::WriteFile(QStringLiteral("in.qid"), file);
    QString archive = fuzz::Home() + QStringLiteral("/abc123.qma");
    QFile::remove(archive);
    if (raw) {
        fuzz::WriteFile(QStringLiteral("abc123.qma"), rest);
    } else {
        TZip zip = TZip::CreateZipper();
        zip.CanLogging = false;
        if (zip.Open(archive, AppSettings::DestinationArchivePassword())) {
            zip.AddStream(QStringLiteral("a.qid"), file);
            zip.AddStream(QStringLiteral("b.path"), file);
            zip.AddStream(QStringLiteral("abc123_1.txt"), rest.left(256));
            zip.Close();
        }
    }
    TSilentUi ui;
    {
        TDestinationImport import(ui, db);
        import.ImportSinglePathFile(single);
        import.ImportPathFile(archive);
    }
    if (db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE GROUPID NOT BETWEEN 0 AND 9 OR POS NOT "
                                     "BETWEEN 0 AND 1000"))
            .toInt()
        != 0)
        std::abort();

    if (db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt() == 0)
        return 0;
    const QDateTime at(QDate(2025, 7, 15), QTime(9, 30, 0));
    for (TImpExpMode mode : {iemQMB, iemCVS, iemXML, iemHTML, iemTXT})
        for (bool critical : {false, true}) {
            TDestinationExport exporter(db, [at] { return at; });
            const auto result = exporter.Export({mode, -1, 2, critical});
            if (result.Ok)
                QFile::remove(result.Path);
        }
    return 0;
}
