// A paste of words joined by no-break spaces ("x" * 49 and U+00A0, over
// and over: no place in it where a line may break) into the note of the
// destination editor's contact page, shown over a vault in a real file, at
// 250,000 and 1,000,000 characters. Each step of the window is timed on its
// own, as the user waits for it:
// - the paste (the clipboard's text put into the note, which lays out the
//   paragraph it changed);
// - the layout: what the window does next before it answers (its posted
//   events: the scroll range, the lines laid out again at the new width,
//   the update drawn);
// - a repaint of the whole window (drawn into a picture);
// - a keystroke after the paste (a letter typed at the note's end, and the
//   window's answer to it).
// Beside each, the least work that gives the same result: a plain
// QPlainTextEdit of the note's size and font, its lines breaking anywhere,
// shown as a window of its own, taking the same paste, its events, a
// repaint (the window drawn whole into a picture) and the same key; and, to
// tell the page from the field, the note field alone in a window of its
// own. Each step is printed against a frame's budget (16.7 ms) and beside
// the plain one, and the field's measure of the runs no line may break in
// apart; the medians of several runs.
//
//   bench_note_paste [benchmark flags]
#include "core/model/Model.h"
#include "core/model/PathRecord.h"
#include "core/model/StoredScript.h"
#include "core/ui/NoteEdit.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/editor/RecordEditorForm.h"
#include "BenchVault.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qm;

namespace {

constexpr int kSizes[] = {250000, 1000000};
constexpr double kFrameMs = 1000.0 / 60;
const char* const kSteps[] = {"paste", "layout", "repaint", "keystroke"};

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault([](TSqliteConnection& db) {
        bench::InsertSampleDestinations(db, 1, [](int) { return 1; });
    });
    return vault;
}

QString Pasted(int size)
{
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += QString(49, QLatin1Char('x')) + QChar(0x00A0);
    return text;
}

// The destination editor over the vault's destination, its contact page
// shown, as the user opens it.
class TEditorWindow {
public:
    TEditorWindow()
    {
        Vault();
        TSqliteStatement st = Vault().DM.UserDB().Prepare(
            QStringLiteral("SELECT ID, NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS"));
        if (st.Next()) {
            TPathRecord p;
            p.Id = int(st.Int(0));
            p.Name = st.Text(1);
            p.GroupID = int(st.Int(2));
            p.Pos = int(st.Int(3));
            p.Command = DecryptStoredScript(st.Text(4), st.Text(5), int(st.Int(6)));
            p.IsManual = true;
            Model::CurrentPath() = p;
        }
        FEditor = std::make_unique<TRecordEditorForm>();
        FEditor->SetEditMode(emEdit);
        FEditor->ParseScript();
        FEditor->show();
        Settle();
        FEditor->Page2BtnClick();
        Settle();
        Page = FEditor->ContactPage();
        Note = Page->CommentMemo();
    }
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    TRecordEditor1Form* Page = nullptr;
    TNoteEdit* Note = nullptr;

private:
    std::unique_ptr<TRecordEditorForm> FEditor;
};

TEditorWindow& Editor()
{
    static auto* editor = new TEditorWindow; // (left to the end of the program, as the application)
    return *editor;
}

// A field shown as a window of its own with the note's size and font.
template <class TField> TField* ShownLikeTheNote(TField* edit)
{
    TNoteEdit* note = Editor().Note;
    edit->setFont(note->font());
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->resize(note->size());
    edit->show();
    TEditorWindow::Settle();
    return edit;
}

// The note field alone (what the field costs apart from the page it stands in).
TNoteEdit& Field()
{
    static TNoteEdit* field = ShownLikeTheNote(new TNoteEdit);
    return *field;
}

// The baseline: a plain QPlainTextEdit of the note's size and font, its
// lines breaking anywhere.
QPlainTextEdit& Plain()
{
    static QPlainTextEdit* plain = [] {
        auto* edit = new QPlainTextEdit;
        edit->setWordWrapMode(QTextOption::WrapAnywhere);
        return ShownLikeTheNote(edit);
    }();
    return *plain;
}

double Ms(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

void TypeLetter(QWidget* field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(field, &release);
}

// The steps of one paste into an emptied field, each timed into a counter
// (milliseconds); the emptying is not timed. check: whether the field holds
// what it should afterwards.
template <class TEmpty, class TCheck>
void TimeSteps(benchmark::State& state, QPlainTextEdit* field, QWidget* window, TEmpty empty, TCheck check)
{
    const QString text = Pasted(int(state.range(0)));
    double steps[4] = {};
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        empty();
        field->setFocus();
        QGuiApplication::clipboard()->setText(text);
        TEditorWindow::Settle();
        state.ResumeTiming();
        auto at = std::chrono::steady_clock::now();
        field->paste();
        steps[0] = Ms(at);
        at = std::chrono::steady_clock::now();
        TEditorWindow::Settle();
        steps[1] = Ms(at);
        at = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->grab());
        steps[2] = Ms(at);
        at = std::chrono::steady_clock::now();
        TypeLetter(field);
        TEditorWindow::Settle();
        steps[3] = Ms(at);
        state.PauseTiming();
        ok = ok && check(text + QLatin1Char('a'));
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the field does not hold the paste and the letter typed");
    if (!window->isVisible() || !field->isVisible())
        state.SkipWithError("the window is not shown");
    for (int i = 0; i < 4; ++i)
        state.counters[kSteps[i]] = steps[i];
}

void BM_NotePaste(benchmark::State& state)
{
    TEditorWindow& editor = Editor();
    TNoteEdit* note = editor.Note;
    TimeSteps(
        state, note, editor.Page, [note] { note->SetNote(QString()); },
        [note](const QString& expected) {
            return note->Note() == expected && note->wordWrapMode() == QTextOption::WrapAnywhere;
        });
}

void BM_FieldPaste(benchmark::State& state)
{
    TNoteEdit& field = Field();
    TimeSteps(
        state, &field, &field, [&field] { field.SetNote(QString()); },
        [&field](const QString& expected) {
            return field.Note() == expected && field.wordWrapMode() == QTextOption::WrapAnywhere;
        });
}

// The note's measure of the runs no line may break in, alone, over the
// whole paste (a change measures the paragraphs it touched: here the one
// paragraph the paste makes).
void BM_LongestRun(benchmark::State& state)
{
    const QString text = Pasted(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TNoteEdit::LongestRun(text));
}

void BM_PlainPaste(benchmark::State& state)
{
    QPlainTextEdit& plain = Plain();
    TimeSteps(
        state, &plain, &plain, [&plain] { plain.clear(); },
        [&plain](const QString& expected) { return plain.document()->toRawText() == expected; });
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size : kSizes)
        b->Arg(size);
    b->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_NotePaste)->Apply(Sizes);
BENCHMARK(BM_FieldPaste)->Apply(Sizes);
BENCHMARK(BM_LongestRun)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainPaste)->Apply(Sizes);

void PrintSteps(const bench::TRatioReporter& r, int size)
{
    const std::string ours = "BM_NotePaste/" + std::to_string(size);
    const std::string field = "BM_FieldPaste/" + std::to_string(size);
    const std::string plain = "BM_PlainPaste/" + std::to_string(size);
    const auto a = r.Counters.find(ours);
    const auto f = r.Counters.find(field);
    const auto b = r.Counters.find(plain);
    if (a == r.Counters.end() || b == r.Counters.end())
        return;
    const auto at = [](const std::map<std::string, double>& counters, const char* step) {
        return counters.count(step) ? counters.at(step) : 0.0;
    };
    std::printf("\nA paste of %d characters joined by no-break spaces, step by step (medians):\n", size);
    std::printf("  %-10s %12s %12s %12s %8s %13s %13s\n", "step", "window", "field alone", "plain", "ratio",
                "window/frame", "plain/frame");
    double sums[3] = {};
    const auto line = [](const char* step, double mine, double alone, double base) {
        std::printf("  %-10s %9.2f ms %9.2f ms %9.2f ms %7.2fx %12.1fx %12.1fx\n", step, mine, alone, base,
                    base > 0 ? mine / base : 0.0, mine / kFrameMs, base / kFrameMs);
    };
    for (const char* step : kSteps) {
        const double mine = at(a->second, step);
        const double alone = f == r.Counters.end() ? 0.0 : at(f->second, step);
        const double base = at(b->second, step);
        sums[0] += mine;
        sums[1] += alone;
        sums[2] += base;
        line(step, mine, alone, base);
    }
    line("all steps", sums[0], sums[1], sums[2]);
}
} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Editor(); // the window is open before anything is timed
    Plain();
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nThe note of the destination editor's contact page (the window), the note field alone, and a plain\n"
                    "QPlainTextEdit breaking anywhere (the baseline); ratio: the window beside the baseline; a frame: "
                    "%.1f ms.\n",
                    kFrameMs);
        for (int size : kSizes)
            PrintSteps(r, size);
        for (int size : kSizes) {
            const std::string n = "BM_LongestRun/" + std::to_string(size);
            if (r.Time(n) > 0)
                std::printf("  the measure of the runs over %d characters alone: %.2f ms\n", size, r.Time(n) / 1e6);
        }
    });
    return 0;
}
