#pragma once

#include "framework/DialogTemplate.h"

namespace veldrix {

const DialogTemplate& mainDialogTemplate();  // IDD_MAIN_DIALOG
const DialogTemplate& aboutBoxTemplate();    // IDD_ABOUTBOX

}  // namespace veldrix
