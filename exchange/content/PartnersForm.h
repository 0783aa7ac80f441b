#pragma once
#include "core/ui/BaseForm.h"

#include <QStringList>
#include <functional>
#include <memory>

class QLineEdit;
class QTableWidget;
class QVariantAnimation;
class QWidget;

namespace qm {

class TPartnerEditor;
class TQMRectangle;
class TRoundButton;
class IUiTimer;

// "Partner Editor": the list of partner codes whose content the program
// receives. Adding a code checks it against the server's partner archives,
// downloads and imports the archives and refreshes the partner content;
// deleting one removes the partner with its pictures and messages. Notices
// go to the hint bubble. Results: 1 back (Save, Undo, back arrow), 8 from
// the title picture (the menu closes too).
class TPartnersForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TPartnersForm(QWidget* parent = nullptr);
    ~TPartnersForm() override;

    void Add();
    bool CheckCode(const QString& code);
    void DownloadAndImportArchives(const QString& code);
    void Refresh();
    void Delete();
    void PreviewPartner();
    void LoadFromDB();
    QString getCode() const;
    void setCode(const QString& code);
    void setFCurrentRow(int row);
    int CurrentRow() const { return FCurrentRow; }
    const QStringList& Codes() const;
    TPartnerEditor& Editor() { return *FEditor; }
    QTableWidget* Grid() const { return FGrid; }
    QLineEdit* CodeEdit() const { return FCodeEditAlt; }
    QString LastNotice() const { return FLastNotice; }

    // Shows the partner's pictures in the album (read-only); tests replace it.
    static std::function<void(QWidget* opener, const QString& code)> ShowPartnerAlbum;
    // Imports one downloaded archive (the destination import); tests replace it.
    static std::function<bool(const QString& path)> ImportArchive;

private:
    static constexpr int LongNoticeMs = 4000;
    static constexpr int CheckingNoticeMs = 120000; // replaced by the answer
    void Notice(const QString& text, bool isLong = false, int holdMs = 0);
    void UpdateRowCount();
    void FillGrid();
    void CodeEditAltChangeTracking();
    void EditBtnClick();
    void OnStart();
    void OnProgress(int percent);
    void OnArchivesDone(bool filesCame);
    void SetNextFocusEdit(QLineEdit* edit);

    std::unique_ptr<TPartnerEditor> FEditor;
    int FCurrentRow = -1;
    QTableWidget* FGrid = nullptr;
    QLineEdit* FCodeEditAlt = nullptr;
    QWidget* FCodeRectangle = nullptr;
    TQMRectangle* FAddButton = nullptr;
    QWidget* FButtonBar = nullptr;
    QVariantAnimation* FBarTurn = nullptr;
    std::unique_ptr<IUiTimer> FFocusTimer;
    QLineEdit* FNextFocusEdit = nullptr;
    QString FLastNotice;
    bool FChecking = false; // the server is being asked about a code
};

} // namespace qm
