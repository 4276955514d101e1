#pragma once

// Screen readers see the controls Qt does not know how to describe: the result list with
// its rows as list items, the link label as a link to its page, and the combo box by
// its label. Controls call this when they are made; installing more than once does
// nothing.
void installAccessibleControls();
