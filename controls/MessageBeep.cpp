/*
 * Plays the function given to SetMessageBeep when it holds one, otherwise the application's beep.
 */
#include "controls/MessageBeep.h"

#include <QApplication>

namespace {

std::function<void()>& beepSound()
{
    static std::function<void()> sound;
    return sound;
}

}  // namespace

void MessageBeep()
{
    if (beepSound())
        beepSound()();
    else
        QApplication::beep();
}

void SetMessageBeep(std::function<void()> beep) { beepSound() = std::move(beep); }
