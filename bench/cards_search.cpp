// The cards window over a vault of 1,000 cards in a real file, beside the
// least work that gives the same result with the plain libraries:
// - the window filling its list as it does whenever it is shown (every
//   issuer read and decrypted, the list of 1,000 rows made, the first card
//   read with its nine fields decrypted into the editor) beside a plain
//   window of a list and seven fields filled with sqlite3, libcrypto (one
//   keyed context per mode, the initial vector set per text, the format's
//   final-block stealing) and Qt;
// - the list build alone (TCardRows::ReadIssuers) beside the plain reading
//   and decrypting of the same issuers, and beside a bare SQLite read of
//   the rows (nothing decrypted);
// - one search keystroke (the filter over the issuers and the repaint of the
//   list) beside a bare SQLite read of the rows.
// The ratios, the goal and the 16 ms frame are printed at the end.
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "records/cards/CardRows.h"
#include "records/cards/CardsForm.h"

#include "core/AppSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include "BenchVault.h"
#include "PlainTextCipher.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"

#include <cstdio>
#include <memory>

using namespace qm;

namespace {

constexpr int kCards = 1000;
const char* const kIssuers[] = {"First National", "Credit Union", "City Bank", "Savings Trust", "Global Card"};

using bench::TBenchVault;

// 1,000 cards, one issuer in five a "City Bank", every one ending in "card".
void FillCards(TSqliteConnection& db)
{
    TCardRows rows(db);
    TSqliteTransaction t(db);
    for (int i = 0; i < kCards; ++i) {
        TCardRecords c;
        c.Issued = QStringLiteral("%1 %2 card").arg(QLatin1String(kIssuers[i % 5])).arg(i);
        c.Name = QStringLiteral("Holder %1").arg(i);
        c.No = QStringLiteral("4111111111%1").arg(i, 6, 10, QLatin1Char('0'));
        c.CVV = QStringLiteral("123");
        c.ExpDate = QStringLiteral("12/30");
        c.Pos = i % 7;
        rows.Insert(c, 45000);
    }
    t.Commit();
}

TBenchVault& Vault()
{
    static TBenchVault vault(&FillCards);
    return vault;
}

// The baseline: the same rows read from SQLite, nothing decrypted.
void BM_BareCardsRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::BareRead(db, "SELECT ID, Issued FROM CARDS ORDER BY POS, NAME"));
}
BENCHMARK(BM_BareCardsRead)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The list build: every issuer decrypted once.
void BM_ListBuild(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(TCardRows(db).ReadIssuers().size());
}
BENCHMARK(BM_ListBuild)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// --- the plain baseline -------------------------------------------------------------

// The text of a column as sqlite3 gives it.
QString ColumnText(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                             sqlite3_column_bytes(st, column));
}

// The plain reading of the issuers: sqlite3's rows, each issuer decrypted
// with the key read once. The ids and the texts, in the list's order.
void PlainIssuers(sqlite3* db, bench::TPlainTextCipher& cipher, std::vector<int>& ids, QStringList& issuers)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, Issued FROM CARDS ORDER BY POS, NAME", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(st, 0));
        issuers << cipher.Decrypt(ColumnText(st, 1));
    }
    sqlite3_finalize(st);
}

std::vector<unsigned char> BuiltInKey()
{
    return bench::TPlainTextCipher::KeyOfPassPhrase(AppSettings::TextCipherPassPhrase());
}

void BM_PlainListBuild(benchmark::State& state)
{
    sqlite3* db = Vault().DM.UserDB().Handle();
    const std::vector<unsigned char> key = BuiltInKey();
    for (auto _ : state) {
        bench::TPlainTextCipher cipher(key.data(), true);
        std::vector<int> ids;
        QStringList issuers;
        PlainIssuers(db, cipher, ids, issuers);
        benchmark::DoNotOptimize(issuers.size());
    }
}
BENCHMARK(BM_PlainListBuild)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// A plain window with what the cards window shows when it opens: the list
// of issuers and the seven fields of the first card.
class TPlainCardsWindow : public QWidget {
public:
    TPlainCardsWindow()
    {
        auto* column = new QVBoxLayout(this);
        List = new QListWidget(this);
        List->setUniformItemSizes(true); // rows of one height: no row measured on its own
        column->addWidget(List);
        for (QLineEdit*& edit : Fields) {
            edit = new QLineEdit(this);
            column->addWidget(edit);
        }
        resize(360, 527);
    }

    // What the window does when it is shown.
    void Fill(sqlite3* db, const std::vector<unsigned char>& key)
    {
        bench::TPlainTextCipher cipher(key.data(), true);
        std::vector<int> ids;
        QStringList issuers;
        PlainIssuers(db, cipher, ids, issuers);
        List->clear();
        for (qsizetype i = 0; i < issuers.size(); ++i) {
            auto* item = new QListWidgetItem(issuers[i], List);
            item->setData(Qt::UserRole, ids[size_t(i)]);
        }
        List->scrollToTop();
        // the first card, its nine fields decrypted; the editor shows seven
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT Issued, PROCBY, Brand, Name, No, CVV, ExpDate, CARDNAME, Note FROM CARDS "
                           "WHERE ID = ?1",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, ids.empty() ? -1 : ids.front());
        if (sqlite3_step(st) == SQLITE_ROW) {
            QString values[9];
            for (int c = 0; c < 9; ++c)
                values[c] = cipher.Decrypt(ColumnText(st, c));
            for (int f = 0; f < 7; ++f)
                Fields[f]->setText(values[f]);
        }
        sqlite3_finalize(st);
    }

    QListWidget* List;
    QLineEdit* Fields[7];
};

// --- the window filling its list ----------------------------------------------------

// Each iteration shows the window, which fills its list and its editor as
// it does whenever it opens; hiding it again (it forgets the cards) is not
// timed.
void BM_CardsWindowFill(benchmark::State& state)
{
    Vault();
    auto form = std::make_unique<TCardsForm>();
    for (auto _ : state) {
        form->show();
        state.PauseTiming();
        if (form->PathsGrid()->count() != kCards) {
            state.SkipWithError("the list is not filled");
            break;
        }
        form->done(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CardsWindowFill)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_PlainCardsWindowFill(benchmark::State& state)
{
    sqlite3* db = Vault().DM.UserDB().Handle();
    const std::vector<unsigned char> key = BuiltInKey();
    TPlainCardsWindow window;
    for (auto _ : state) {
        window.show();
        window.Fill(db, key);
        state.PauseTiming();
        if (window.List->count() != kCards || window.Fields[0]->text().isEmpty()) {
            state.SkipWithError("the plain window is not filled");
            break;
        }
        window.hide();
        window.List->clear();
        for (QLineEdit* edit : window.Fields)
            edit->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainCardsWindowFill)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(bench::kRepetitions)
    ->ReportAggregatesOnly(true);

// One keystroke in the open search: Arg 0 a text 200 issuers match, Arg 1
// one every issuer matches.
void BM_SearchKeystroke(benchmark::State& state)
{
    Vault();
    auto* form = new TCardsForm;
    form->show();
    form->SearchBtnClick();
    // "city" matches one issuer in five, "card" every one; case is ignored
    const QStringList keys = state.range(0) == 0 ? QStringList{QStringLiteral("city"), QStringLiteral("CITY")}
                                                 : QStringList{QStringLiteral("card"), QStringLiteral("CARD")};
    int i = 0;
    for (auto _ : state) {
        form->SearchEdit()->setText(keys[i++ % 2]);
        form->PathsGrid()->viewport()->grab();
    }
    if (form->PathsGrid()->count() == 0)
        state.SkipWithError("the search found nothing");
    delete form;
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nCards window beside its baseline (same run, %d cards):\n", kCards);
        r.PrintRatio("window fills its list / plain window", "BM_CardsWindowFill", "BM_PlainCardsWindowFill",
                     "goal <= 2.5x");
        r.PrintRatio("list build (1,000 decrypts) / plain", "BM_ListBuild", "BM_PlainListBuild", "the decrypts");
        r.PrintRatio("list build / bare read", "BM_ListBuild", "BM_BareCardsRead", "goal <= 2.5x");
        r.PrintRatio("search keystroke, 200 found", "BM_SearchKeystroke/0", "BM_BareCardsRead", "within 16 ms");
        r.PrintRatio("search keystroke, all found", "BM_SearchKeystroke/1", "BM_BareCardsRead", "within 16 ms");
    });
    SetUiClock(nullptr);
    return 0;
}
