/*
 * Keeps per-mode pick-time totals in the IQUEACT table and turns them into display figures and a
 * log. WriteACT reads every row and adds one challenge to its mode's row: its average pick time
 * plus a penalty per failed grid equal to the rounded overall average. It then rereads the table
 * through ReadFigures. TakeIn appends the log to Model::LogList, stores the figures in a
 * process-wide static and calls OnFiguresChanged. LoadACT and DeleteAllActs refresh or clear the
 * same static and publish it the same way.
 */
#include "challenge/stats/ChallengeStats.h"
#include "core/db/SqliteConnection.h"
#include "core/model/Model.h"

#include <QLocale>
#include <cmath>
#include <numeric>

namespace qm {

std::function<void(const TActFigures&)> TChallengeStats::OnFiguresChanged;

namespace {
// A function-local static, so every static method shares one set of figures that exists from its
// first use.
TActFigures& FiguresRef()
{
    static TActFigures figures;
    return figures;
}

void Publish()
{
    if (TChallengeStats::OnFiguresChanged)
        TChallengeStats::OnFiguresChanged(FiguresRef());
}

// Nearest integer, halves to even.
qint64 RoundEven(double v) { return qint64(std::nearbyint(v)); }

// Each read and each reset sets these four mode keys to empty first, so they are present in
// PerMode even without an IQUEACT row.
const int kModes[] = {33, 44, 46, 335};
} // namespace

const TActFigures& TChallengeStats::Figures() { return FiguresRef(); }

QString TChallengeStats::Fmt2(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

QString TChallengeStats::ModeName(int mode)
{
    switch (mode) {
    case 33: return QStringLiteral("3x3");
    case 44: return QStringLiteral("4x4");
    case 46: return QStringLiteral("4x6");
    case 335: return QStringLiteral("3x3x5");
    default: return {};
    }
}

QString TChallengeStats::ClickText(const std::vector<quint32>& ticks, int n)
{
    // An n below 1 counts as 1, so every tick then opens its own group.
    const size_t group = size_t(std::max(1, n));
    QString text;
    for (size_t i = 0; i < ticks.size(); ++i) {
        // With n=2 and ticks 1200, 800, 1500, 700, indexes 0 and 2 open groups. With a dot as the
        // decimal separator this gives "1.20+0.80 && 1.50+0.70".
        const bool opens = i % group == 0;
        if (opens && i > 0)
            text += QStringLiteral(" && ");
        if (!opens)
            text += QLatin1Char('+');
        text += Fmt2(ticks[i] / 1000.0);
    }
    return text;
}

int TChallengeStats::GetFFF(int f)
{
    static const int upper[] = {12, 24, 48, 96, 182, 364, 728, 1456, 2912};
    // Returns the first band whose upper bound f does not exceed: 12 gives 1, 13 gives 2, and
    // anything above 2912 gives 10.
    for (int i = 0; i < 9; ++i)
        if (f <= upper[i])
            return i + 1;
    return 10;
}

namespace {
// The figures as IQUEACT gives them, Overall as given; the score's line
// goes to log.
TActFigures ReadFigures(TSqliteConnection& db, int familiarCount, const QString& overall, QStringList& log)
{
    TActFigures figures;
    figures.Overall = overall;
    for (int mode : kModes)
        figures.PerMode[mode].clear();
    qint64 c = 0, u = 0, fpc = 0;
    {
        auto st = db.Prepare(QStringLiteral("SELECT MODE, CNT, SUM, SESSCNT, APFSUMM, FPC FROM IQUEACT"));
        while (st.Next()) {
            const qint64 cnt = st.Int(1), sum = st.Int(2), sess = st.Int(3), apfSum = st.Int(4);
            fpc += st.Int(5);
            QString text;
            // A mode with no counted challenge or no session keeps an empty text, which also
            // avoids a division by zero.
            if (cnt > 0 && sess > 0)
                text = QStringLiteral("%1 sec per face\r\n%2 sec per grid")
                           .arg(TChallengeStats::Fmt2((sum / 1000.0) / double(sess)),
                                TChallengeStats::Fmt2((apfSum / 1000.0) / double(sess)));
            c += cnt;
            u += sum;
            // A row whose mode is not one of the four adds a PerMode key of its own.
            figures.PerMode[int(st.Int(0))] = text;
        }
    }
    const int b = TChallengeStats::GetFFF(familiarCount);
    // act is the seconds per counted challenge over all modes. For example, u=60000 ms over c=10
    // gives act 6.00, and with fpc=40 and b=2 the score is 40*2/6 = 13.33.
    const double act = c > 0 ? (u / 1000.0) / double(c) : 0.0;
    // With no counted challenge act is 0, so Score stays empty and no score line is logged.
    if (act != 0.0) {
        const double score = double(fpc) * b / act;
        figures.Score = TChallengeStats::Fmt2(score) + QLatin1Char(' ');
        log << QStringLiteral("(%1 x %2) ÷ %3 = %4 ").arg(fpc).arg(b).arg(TChallengeStats::Fmt2(act), TChallengeStats::Fmt2(score));
    }
    return figures;
}
} // namespace

bool TChallengeStats::StoreACT(TSqliteConnection& db, const std::vector<quint32>& ticks, int errors,
                               const TCurrentSettings& settings, int familiarCount)
{
    const std::optional<TActStored> stored = WriteACT(db, ticks, errors, settings, familiarCount);
    if (!stored)
        return false;
    TakeIn(*stored);
    return true;
}

std::optional<TActStored> TChallengeStats::WriteACT(TSqliteConnection& db, const std::vector<quint32>& ticks, int errors,
                                                    const TCurrentSettings& settings, int familiarCount)
{
    const qint64 n = qint64(ticks.size());
    // An empty tick list writes nothing and returns nullopt, so StoreACT returns false.
    if (n == 0)
        return std::nullopt;
    const qint64 s = std::accumulate(ticks.begin(), ticks.end(), qint64(0));
    const int m = settings.CountMode;

    qint64 c = 0, u = 0;
    qint64 rowCnt = 0, rowSum = 0, rowSess = 0, rowApfSum = 0, rowFpc = 0;
    {
        auto st = db.Prepare(QStringLiteral("SELECT MODE, CNT, SUM, SESSCNT, APFSUMM, FPC FROM IQUEACT"));
        while (st.Next()) {
            c += st.Int(1);
            u += st.Int(2);
            if (st.Int(0) == m) {
                rowCnt = st.Int(1);
                rowSum = st.Int(2);
                rowSess = st.Int(3);
                rowApfSum = st.Int(4);
                rowFpc += st.Int(5);
            }
        }
    }
    // a is the overall average SUM per counted challenge and p is this challenge's average pick,
    // both in ms, rounded half to even. For example, ticks 1000 and 2000 give p=1500, and with
    // errors=1 and a=3000, add is 4500.
    const qint64 a = c > 0 ? RoundEven(double(u) / double(c)) : 0;
    const qint64 p = RoundEven(double(s) / double(n));
    const qint64 add = p + qint64(errors) * a;
    // act counts this challenge as one more: the old sum plus add, divided by c+1.
    const double act = ((u + add) / 1000.0) / double(c + 1);
    const double apf = (s / 1000.0) / double(n);

    TActStored stored;
    QStringList& log = stored.Log;
    log << QStringLiteral("-");
    const QString name = ModeName(m);
    if (!name.isEmpty())
        log << name;
    // only the first "&&" becomes "&"
    QString clicks = ClickText(ticks, settings.UserImageCount);
    const int at = int(clicks.indexOf(QStringLiteral("&&")));
    if (at >= 0)
        clicks.replace(at, 2, QStringLiteral("&"));
    log << clicks;
    log << QStringLiteral("%1 ÷ %2 = %3 APF").arg(Fmt2(s / 1000.0)).arg(n).arg(Fmt2(apf));
    log << QStringLiteral("(%1 + %2) = %3 ÷ %4 = %5 ACT")
               .arg(Fmt2(u / 1000.0), Fmt2(add / 1000.0), Fmt2((u + add) / 1000.0))
               .arg(c + 1)
               .arg(Fmt2(act));

    // The UPDATE touches only an existing row for mode m; with no such row it changes nothing, yet
    // the figures and log are still produced.
    db.Exec(QStringLiteral("UPDATE IQUEACT SET CNT=:CNT, SUM=:SUM, APF=:APF, SESSCNT=:SESSCNT, APFSUMM=:APFSUMM, "
                           "FPC=:FPC WHERE MODE = :MD"),
            {{QStringLiteral("MD"), m},
             {QStringLiteral("SUM"), rowSum + add},
             {QStringLiteral("CNT"), rowCnt + 1},
             {QStringLiteral("APF"), Fmt2(apf)},
             {QStringLiteral("SESSCNT"), rowSess + 1},
             {QStringLiteral("APFSUMM"), rowApfSum + RoundEven(s / 1000.0 * 1000.0)},
             {QStringLiteral("FPC"), rowFpc + n}});
    // The figures are reread after the update so that they include this challenge; Overall becomes
    // this challenge's act.
    stored.Figures = ReadFigures(db, familiarCount, Fmt2(act), log);
    return stored;
}

void TChallengeStats::TakeIn(const TActStored& stored)
{
    Model::LogList() << stored.Log;
    FiguresRef() = stored.Figures;
    Publish();
}

TActFigures TChallengeStats::LoadACT(TSqliteConnection& db, int familiarCount)
{
    QStringList log;
    // Overall is passed through from the static, so a load keeps the last stored value.
    FiguresRef() = ReadFigures(db, familiarCount, FiguresRef().Overall, log);
    Model::LogList() << log;
    Publish();
    return FiguresRef();
}

void TChallengeStats::DeleteAllActs(TSqliteConnection& db)
{
    db.Exec(QStringLiteral("UPDATE IQUEACT SET CNT=0, SUM=0, SESSCNT=0, APFSUMM=0, FPC=0"));
    TActFigures& figures = FiguresRef();
    figures.Overall.clear();
    figures.Score.clear();
    for (int mode : kModes)
        figures.PerMode[mode].clear();
    // Clears the whole shared log list, not only the lines written here.
    Model::LogList().clear();
    Publish();
}

} // namespace qm
