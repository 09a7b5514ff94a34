// Starting and stopping checks from the main window. The checking engine fills
// these in; until then the commands do nothing.
#include "app/appform.h"

void TAppForm::ButtonStartClick() {}

void TAppForm::SeciliKontrolEt(bool SonucGoster) {
    (void)SonucGoster;
}

void TAppForm::CheckSelected1Click() {
    SeciliKontrolEt(false);
}

void TAppForm::ShowResult1Click() {
    SeciliKontrolEt(true);
}
