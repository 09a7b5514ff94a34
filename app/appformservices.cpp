// Commands of the main window served by other parts of the program: settings,
// online help, the update check, feedback and the about window. Each is wired
// to its window as that window is added; until then the command does nothing.
#include "app/appform.h"

#include "settings/settingsform.h"

void TAppForm::Settings1Click() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* settings = new TFormSettings(this);
    settings->show();
}

void TAppForm::Help2Click() {}

void TAppForm::UpdateNotifications1Click() {}

void TAppForm::SendFeedback1Click() {}

void TAppForm::About1Click() {}

void TAppForm::TimerCheckerTimer() {}
