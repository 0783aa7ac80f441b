#include "ModalAnswer.h"
#include "ProgramsEnd.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Each case starts as if the program had not ended. A case that ends it
// leaves the program's mark and the application's quit for the next case
// of the same process (ctest runs each case in a process of its own; a
// whole executable runs them in one): every event loop would then return
// at once, modal windows included.
class TForgetEndedProgram : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!FEarlierCase) { // the process's first case starts as it is
            FEarlierCase = true;
            return;
        }
        qm::test::ForgetTheProgramsEnd();
    }
    // A case's looks for modal windows end with it.
    void OnTestEnd(const ::testing::TestInfo&) override { qm::test::ForgetModalAnswers(); }

    bool FEarlierCase = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TForgetEndedProgram);
    return RUN_ALL_TESTS();
}
