#pragma once

#include <QString>

// Why a rename failed, in the words the result list's tooltip and the advanced window's
// table use.
QString failureReason(int error);
