#include "RealXFixture.h"
#include "core/script/ScriptParser.h"
#include "records/destfile/DestinationTransfer.h"

using namespace qm;
using namespace qm::test;

namespace {

// The road of a file from outside: the destination editor's Import, the
// transfer dialog's "Use a file of this computer", then the program's own
// picker, which opens in the data folder and leads to the user's Downloads.
class FilePickerOnXTest : public RealXFixture {
protected:
    static bool IsTransferDialog(const TShownWindow& w) { return w.Class == QLatin1String("qm::TSendAnywhereForm"); }
    static bool IsPicker(const TShownWindow& w) { return w.Class == QLatin1String("qm::TExplorerForm"); }
    static bool PickerAt(const TShownWindow& w, const QString& folder)
    {
        if (!IsPicker(w))
            return false;
        for (const QJsonValue& v : w.Controls) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("name")).toString() == QLatin1String("FileBrowserPathEdit"))
                return o.value(QStringLiteral("text")).toString() == folder;
        }
        return false;
    }
    static std::optional<QRect> Row(const TShownWindow& w, const QString& text)
    {
        for (const TShownRow& row : w.Rows)
            if (row.List == QLatin1String("FileBrowserList") && row.Text == text)
                return row.Rect;
        return std::nullopt;
    }

    // A destination file in the user's Downloads, as a browser saves one.
    QString DestinationFileInDownloads() const
    {
        TScriptParser parser;
        auto op = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
        op->SetValue(QStringLiteral("https://sheltered.example/"));
        parser.OperationList().push_back(std::move(op));
        TDestinationExportFile file;
        EXPECT_TRUE(file.Write(QStringLiteral("Sheltered Harbour"), parser.GetOperationsText()));
        const QString path = Root + QStringLiteral("/Downloads/Sheltered Harbour.qid");
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(file.FilePath(), path));
        return path;
    }
};

TEST_F(FilePickerOnXTest, TheLocalFileRoadLeavesTheDataFolderForTheDownloads)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    DestinationFileInDownloads();

    // a new destination, its Import: the transfer dialog, then a file of this computer
    TShownWindow editor, transfer, picker;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("Image79"), IsEditor, QStringLiteral("picker-1-editor"), &editor));
    ASSERT_TRUE(ClickThrough(editor, QStringLiteral("ImportBtn"), IsTransferDialog, QStringLiteral("picker-2-transfer"),
                             &transfer));
    ASSERT_TRUE(ClickThrough(transfer, QStringLiteral("LocalFileRectangle"), IsPicker,
                             QStringLiteral("picker-3-data-folder"), &picker));
    const QString pathFolder = DataFolder() + QStringLiteral("/QMPath");
    EXPECT_TRUE(PickerAt(picker, pathFolder)) << "the picker opens in the destinations' folder";

    // "<-" goes up: the data folder, then the places
    auto up = picker.Control(QStringLiteral("FileBrowserBackBtn"));
    ASSERT_TRUE(up);
    ASSERT_TRUE(ClickUntilWindow(
        up->center(), [this](const TShownWindow& w) { return PickerAt(w, DataFolder()); }, QStringLiteral("the data folder")));
    ASSERT_TRUE(ClickUntilWindow(
        up->center(), [](const TShownWindow& w) { return PickerAt(w, QString()); }, QStringLiteral("the places")));
    ASSERT_TRUE(ScreenShowsWindow(IsPicker, QStringLiteral("picker-4-places"), &picker));
    auto downloads = Row(picker, QStringLiteral("Downloads"));
    ASSERT_TRUE(downloads) << "the Downloads folder is a place";
    const QString downloadsFolder = Root + QStringLiteral("/Downloads");
    ASSERT_TRUE(ClickUntilWindow(
        downloads->center(), [&](const TShownWindow& w) { return PickerAt(w, downloadsFolder); },
        QStringLiteral("the Downloads folder")));

    // a typed folder is listed: back to the data folder by its path, then the Downloads
    auto pathEdit = picker.Control(QStringLiteral("FileBrowserPathEdit"));
    ASSERT_TRUE(pathEdit);
    const auto typeInto = [&](const QString& shown, const QString& typed) {
        X.Click(pathEdit->center());
        X.Key("End");
        for (int i = 0; i < shown.size(); ++i)
            X.Key("BackSpace");
        X.Type(typed);
        X.Key("Return");
    };
    typeInto(downloadsFolder, QStringLiteral("~/Documents/Quillmere"));
    ASSERT_TRUE(WaitForWindow([this](const TShownWindow& w) { return PickerAt(w, DataFolder()); },
                              QStringLiteral("the typed folder listed")));
    typeInto(DataFolder(), QStringLiteral("~/Downloads"));
    ASSERT_TRUE(WaitForWindow([&](const TShownWindow& w) { return PickerAt(w, downloadsFolder); },
                              QStringLiteral("the typed Downloads listed"), &picker));
    ASSERT_TRUE(ScreenShowsWindow(IsPicker, QStringLiteral("picker-5-downloads"), &picker));

    // the file: taken, and the editor shows the destination it holds
    auto file = Row(picker, QStringLiteral("Sheltered Harbour.qid"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(ClickUntilWindow(
        file->center(), [](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("Sheltered Harbour")); },
        QStringLiteral("the editor with the imported destination")));
    ASSERT_TRUE(ScreenShowsWindow(IsEditor, QStringLiteral("picker-6-editor-after-import"), &editor));
    // the name field shows the imported name on the screen
    EXPECT_TRUE(ExpectWordsAt(IsEditor, QStringLiteral("NameEdit"), NameFieldWords(QStringLiteral("Sheltered Harbour")),
                              QStringLiteral("picker-6-editor-after-import")));
}

} // namespace
