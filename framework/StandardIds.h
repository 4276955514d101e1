#pragma once

// Identifiers every template dialog shares.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;  // a control no code refers to

// The close item of a window menu. The low four bits of a window-menu command are
// reserved, so commands are compared after masking them off.
inline constexpr unsigned SC_CLOSE = 0xF060;
