#pragma once

#include <functional>

// The short sound a control makes when it refuses what the user typed or pasted, as the
// original edit controls do: input that vanishes without a sign is taken for a fault.
void MessageBeep();

// What MessageBeep plays. Tests put a function here to count the beeps; an empty
// function brings the system's sound back.
void SetMessageBeep(std::function<void()> beep);
