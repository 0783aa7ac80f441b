#include "pictures/impexp/ImpExpModel.h"
#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "pictures/packs/FacePackFormat.h"
#include "pictures/packs/FacePackReader.h"

#include <QFileInfo>

namespace qm {

TImpExpModel::TImpExpModel(TFacesPageModel& page, TImpExpHooks hooks) : FPage(page), FHooks(std::move(hooks)) {}

bool TImpExpModel::Importing() const { return FPage.Library().GetForImportCount() > 0; }

const TImageList& TImpExpModel::ListShown() const
{
    TLibraryManager& library = FPage.Library();
    if (library.GetForImportCount() > 0)
        return library.ForImport();
    return FMode == catPersonal ? library.Personal() : library.Community();
}

QString TImpExpModel::GridName() const
{
    if (Importing())
        return QStringLiteral("import");
    return FMode == catPersonal ? QStringLiteral("personal") : QStringLiteral("community");
}

int TImpExpModel::Rows() const { return int(FPage.Library().ImpExpArray[0].size()); }

TImageObject* TImpExpModel::FaceAt(int column, int row) const
{
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    if (column < 0 || column >= Columns || row < 0 || row >= int(cells[size_t(column)].size()))
        return nullptr;
    const int idx = cells[size_t(column)][size_t(row)].idx;
    const TImageList& list = ListShown();
    return idx >= 0 && idx < int(list.size()) ? list[size_t(idx)].get() : nullptr;
}

bool TImpExpModel::IsSelected(int column, int row) const
{
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    return column >= 0 && column < Columns && row >= 0 && row < int(cells[size_t(column)].size())
        && cells[size_t(column)][size_t(row)].selected;
}

int TImpExpModel::SelectedCount() const
{
    int n = 0;
    for (const auto& column : FPage.Library().ImpExpArray)
        for (const TGridItem& cell : column)
            n += cell.idx != -1 && cell.selected ? 1 : 0;
    return n;
}

void TImpExpModel::SetCurrentImpExpMode(TCurrentAddTabMode mode)
{
    FMode = mode;
    LoadImpExpGrid();
}

void TImpExpModel::LoadImpExpGrid()
{
    const int n = int(ListShown().size());
    const int rows = (n + 3) / 4;
    TGridColumns& cells = FPage.Library().ImpExpArray;
    for (auto& column : cells)
        column.assign(size_t(rows), TGridItem{});
    // the last face of the list first, row by row
    int idx = n - 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < Columns && idx >= 0; ++column)
            cells[size_t(column)][size_t(row)].idx = idx--;
}

TImpExpModel::TPressAction TImpExpModel::Press(int column, int row, const QPointF& windowPos, bool shift)
{
    FDummyPoint = windowPos;
    if (column < 0 || column >= Columns || !shift || row != 0)
        return TPressAction::paNone;
    if (column == 0) {
        ChooseAll();
        FISLongClick = true;
        return TPressAction::paSelectAllAndImport;
    }
    if (column == Columns - 1) {
        DeleteAll();
        return TPressAction::paDeleteAll;
    }
    return TPressAction::paNone;
}

bool TImpExpModel::Release(int column, int row, const QPointF& windowPos)
{
    bool toggled = false;
    const QPointF d = windowPos - FDummyPoint;
    if (std::abs(d.x()) <= TapSlop && std::abs(d.y()) <= TapSlop && column >= 0 && column < Columns) {
        TGridColumns& cells = FPage.Library().ImpExpArray;
        if (row >= 0 && row < int(cells[size_t(column)].size()) && !(FISLongClick && (row == 0 || column == 0))) {
            TGridItem& cell = cells[size_t(column)][size_t(row)];
            cell.selected = !cell.selected;
            toggled = true;
        }
        FISLongClick = false;
    }
    FDummyPoint = windowPos;
    return toggled;
}

int TImpExpModel::ImportSelected()
{
    const auto progress = [this](const QString& text, int percent) {
        if (FHooks.Progress)
            FHooks.Progress(text, percent);
    };
    progress(QStringLiteral("Opening Album"), 0);
    TLibraryManager& library = FPage.Library();
    if (library.GetForImportCount() == 0) {
        progress(QString(), 0);
        return 0;
    }
    TGridColumns& cells = library.ImpExpArray;
    int total = 0;
    for (const auto& column : cells)
        for (const TGridItem& cell : column)
            total += cell.idx != -1 ? 1 : 0;
    const TImageList waiting = library.ForImport();
    int imported = 0;
    int stored = 0;
    for (const auto& column : cells)
        for (const TGridItem& cell : column) {
            if (cell.idx < 0 || cell.idx >= int(waiting.size()) || !cell.selected)
                continue;
            ++imported;
            progress(QStringLiteral("Imported %1 of %2 faces").arg(imported).arg(total), imported * 100 / std::max(1, total));
            const TImageObjectPtr& face = waiting[size_t(cell.idx)];
            face->SetAType(FMode == catPersonal ? iotUser : iotCustom);
            // A face of the list comes from elsewhere (the other copy of a
            // sync keeps its own row numbers): it is a new row here, never
            // an update of the row that has its number in this vault.
            face->SetID(-1);
            // StoreToDB says why a face could not be stored; such a face is
            // dropped with the import list.
            if (face->StoreToDB(false)) {
                library.AddPicture(face);
                ++stored;
            }
        }
    library.ClearSession();
    library.ForImport().clear();
    LoadImpExpGrid();
    if (FHooks.Notice)
        FHooks.Notice(QStringLiteral("Imported %1 %2 images").arg(stored).arg(FMode == catPersonal ? "Personal" : "Community"));
    if (FHooks.ListChanged)
        FHooks.ListChanged(FMode);
    SetCurrentImpExpMode(FMode);
    progress(QString(), 0);
    AskToDeleteSource();
    // A second batch waits behind: it holds look-alikes of a database sync.
    if (library.GetForImport2Count() > 0) {
        library.ForImport() = library.ForImport2();
        library.ForImport2().clear();
        SetCurrentImpExpMode(catCommunity);
    }
    return stored;
}

int TImpExpModel::ChooseAll()
{
    for (auto& column : FPage.Library().ImpExpArray)
        for (TGridItem& cell : column)
            cell.selected = true;
    return ImportSelected();
}

void TImpExpModel::RejectAll()
{
    for (auto& column : FPage.Library().ImpExpArray)
        for (TGridItem& cell : column)
            cell.selected = false;
    AskToDeleteSource();
    Cancel();
}

void TImpExpModel::Cancel()
{
    TLibraryManager& library = FPage.Library();
    if (library.GetForImportCount() == 0) {
        library.ForImport2().clear();
        if (FHooks.ShowAddTab)
            FHooks.ShowAddTab();
        return;
    }
    for (auto& column : library.ImpExpArray)
        column.clear();
    library.ForImport().clear();
    if (FHooks.ListChanged)
        FHooks.ListChanged(catPersonal);
    SetCurrentImpExpMode(catPersonal);
}

bool TImpExpModel::DeleteAll()
{
    FLastError.clear();
    const QString question = FMode == catPersonal ? QStringLiteral("Delete all Familiar Faces?")
                                                  : QStringLiteral("Delete all LookALikes Faces?");
    if (!FHooks.Ask || FHooks.Ask(question) != 6)
        return true;
    const bool ok = FPage.DeleteAll(FMode);
    if (!ok)
        FLastError = FPage.LastError();
    if (FHooks.ListChanged)
        FHooks.ListChanged(FMode);
    LoadImpExpGrid();
    return ok;
}

void TImpExpModel::AskToDeleteSource()
{
    const QString file = FFileForDelete;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // Asked once: whatever the answer, a later import does not ask again.
    FFileForDelete.clear();
    if (FHooks.Ask && FHooks.Ask(QStringLiteral("Delete source file?")) == 6 && !DeleteFile(file) && FHooks.Notice)
        FHooks.Notice(QStringLiteral("The pack could not be deleted"));
}

bool TImpExpModel::ImportZIPFile(const QString& fileName, TCurrentAddTabMode mode)
{
    TLibraryManager& library = FPage.Library();
    library.ForImport().clear();
    try {
        library.PrepareAddFaceImages();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: ") + QString::fromUtf8(e.what()));
    }
    const auto progress = [this](const QString& text, int percent) {
        if (FHooks.Progress)
            FHooks.Progress(text, percent);
    };
    progress(QStringLiteral("Opening Album"), 0);
    TFacePackReader reader(fileName);
    if (!reader.Open()) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: ") + reader.ErrorText() + QStringLiteral(": ") + fileName);
        progress(QString(), 0);
        return false;
    }
    const QList<TPackLine>& lines = reader.PictureLines();
    const int total = int(lines.size());
    int done = 0;
    for (const TPackLine& line : lines) {
        ++done;
        progress(QStringLiteral("Imported %1 of %2 faces").arg(done).arg(total), TFacePackReader::ProgressPercent(done, total));
        const ImageDecode::TResult picture = reader.ReadPicture(line);
        if (!picture.Ok()) {
            LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: %1 left out: %2").arg(line.EntryName, picture.Refusal));
            continue;
        }
        auto face = std::make_shared<TImageObject>();
        face->SetID(-1);
        face->SetDateCreated(NowAsDayNumber());
        face->SetImageTag(line.Tag);
        face->SetUsed(false);
        // a face travels at most 71 x 71; a larger one is reduced as the
        // writers would
        face->SetImage(FacePack::ReduceFace(picture.Image));
        face->SetAType(mode == catPersonal ? iotUser : iotCustom);
        library.ForImport().push_back(std::move(face));
    }
    reader.Close();
    SetCurrentImpExpMode(mode);
    progress(QString(), 0);
    if (library.GetForImportCount() == 0)
        return false;
    FFileForDelete = fileName;
    return true;
}

QList<TPackItem> TImpExpModel::SelectedPackItems() const
{
    QList<TPackItem> items;
    const TImageList& list = ListShown();
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    for (const auto& column : cells)
        for (const TGridItem& cell : column)
            if (cell.idx >= 0 && cell.idx < int(list.size()) && cell.selected) {
                TImageObjectPtr face = list[size_t(cell.idx)];
                items.append({face->ID(), face->ImageTag(), [face] { return face->GetImage(); }});
            }
    return items;
}

QList<TPackItem> TImpExpModel::PackItemsOf(const std::vector<TImageObject*>& faces) const
{
    QList<TPackItem> items;
    for (TImageObject* raw : faces)
        if (TImageObjectPtr face = FPage.Shared(raw))
            items.append({face->ID(), face->ImageTag(), [face] { return face->GetImage(); }});
    return items;
}

} // namespace qm
