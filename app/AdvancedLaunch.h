#pragma once

class AdvancedWindow;
class RenameForm;

// Opens the advanced window over the main dialog's rename form, filled with the form's
// folder, texts, file type and check boxes; they go back into the form when the window
// closes. The form waits meanwhile (the window is modal to it). Refused, with nullptr,
// while the form's walk runs.
AdvancedWindow* openAdvancedWindow(RenameForm& form);
