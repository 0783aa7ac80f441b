// The program with a module missing beside it: the window that needs the
// module names the file, instead of a blank page or "No face found".
#include "TempHome.h"
#include "core/ErrorReporter.h"
#include "core/services/InAppBrowserService.h"
#include "core/services/WebModule.h"
#include "core/ui/HelpForm.h"
#include "pictures/detect/EyeDetector.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace qm;

TEST(MissingModulesTest, EachWindowThatNeedsAMissingModuleNamesIt)
{
    test::TTempHome home;
    QStringList errors;
    SetErrorMessageSink([&errors](const QString& text) { errors << text; });

    // as the program enables them at start, with files that are not there
    EnableVisionModule(home.Root() + QStringLiteral("/quillmere-vision.so"));
    WebModule::Enable(home.Root() + QStringLiteral("/quillmere-web.so"));

    EXPECT_EQ(CropUnavailableText(EyeDetector()),
              QStringLiteral("CROP cannot look for faces: quillmere-vision.so, the part of Quillmere that finds eyes, "
                             "is missing or damaged beside the program. Frame the face with Zoom and the arrows."));
    EXPECT_FALSE(EyeDetector().DetectEyes(QImage(64, 64, QImage::Format_RGB32)).FaceFound);

    THelpForm help;
    help.SetHTMLMode(htmFaces);
    help.show();
    EXPECT_EQ(help.HelpBrowser(), nullptr);
    EXPECT_TRUE(help.ModuleNotice()->isVisible());
    EXPECT_TRUE(help.ModuleNotice()->text().startsWith(
        QStringLiteral("The help pages cannot be shown: quillmere-web.so, the part of Quillmere that shows web pages, "
                       "is missing or damaged beside the program.")));

    EXPECT_EQ(InAppBrowser().ShowModal(nullptr), 0);
    EXPECT_EQ(errors, QStringList{QStringLiteral("The browser window cannot be opened: quillmere-web.so is missing or "
                                                 "damaged.")});
    SetErrorMessageSink({});
}
