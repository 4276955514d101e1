#pragma once

#include "engine/record/RecordStore.h"
#include "engine/text/CodePage.h"

#include <QString>

#include <functional>

class QWidget;

// Asks before an undo, naming the run it takes back: its folder, what it replaced, how
// many files and when, and whether it was left unfinished or is partly undone already.
// Cancel is the default: taking files back is not what a stray Enter should do. The box
// is open when this returns; `confirmed` runs only on OK.
void askToUndo(QWidget* parent, const veldrix::CodePage& codePage, const veldrix::RecordStore::RunInfo& info,
               std::function<void()> confirmed);
