#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace qm {

// The figures of the challenge statistics the faces window shows on its
// settings tab.
struct TChallengeStatisticsTexts {
    QString Overall;  // FormulaLabel1
    QString Apc3x3;   // APC3x3Label
    QString Apc4x4;   // APC4x4Label
    QString Apc4x6;   // APC4x6Label
    QString Apc5x3;   // APC5x3Label
    QString Score;    // FPCLabel
};

// What the challenge and the main window need of the faces window (the
// pictures subsystem installs the real one). Tabs are named "AddTab",
// "ImpExpTab" and "SplashSettingsTab".
class IFacesWindowService {
public:
    virtual ~IFacesWindowService() = default;
    virtual bool Exists() const = 0;
    // While set, leaving the faces window does not bring the main window
    // back (it was opened for a single job).
    virtual void SetNeedCloseAfterWork(bool value) = 0;
    // Shows the faces window modally at the tab; gives its modal result.
    virtual int ShowAtTab(QWidget* caller, const QString& tab) = 0;
    // Starts adding an own face.
    virtual void AddPersonalImage() = 0;
    // Opens the challenge-settings window from the faces window; gives its
    // modal result (11: the user goes on to the faces window's challenge
    // settings, which the faces window then has selected).
    virtual int ShowFaceChallengeForm() = 0;
    // Writes the statistics labels (only while the window exists).
    virtual void SetStatisticsTexts(const TChallengeStatisticsTexts& texts) = 0;
};

// The service in force (the faces window installed at start-up; tests
// install their own). Throws std::logic_error when none is installed.
IFacesWindowService& FacesWindow();
// nullptr removes the service in force.
void SetFacesWindowService(std::unique_ptr<IFacesWindowService> service);

} // namespace qm
