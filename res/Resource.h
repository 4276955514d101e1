#pragma once

// The program's identifiers of dialogs, controls, strings, menu commands and icons.

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN_DIALOG = 102;

inline constexpr int IDC_BTN_START = 1000;
inline constexpr int IDC_CB_FIND = 1001;
inline constexpr int IDC_BTN_BROWSE = 1002;
inline constexpr int IDC_CHK_SUBDIR = 1003;
inline constexpr int IDC_CB_REPLACE = 1004;
inline constexpr int IDC_CB_DIR = 1005;
inline constexpr int IDC_CHK_MATCHCASE = 1006;
inline constexpr int IDC_LIST_RESULT = 1007;
inline constexpr int IDC_CB_FILETYPE = 1008;
inline constexpr int IDC_LINK_TITLE = 1012;
inline constexpr int IDC_LINK_EDITION = 1013;
inline constexpr int IDC_LINK_SOURCE = 1014;
inline constexpr int IDC_LINK_DATE = 1015;
inline constexpr int IDC_LINK_AUTHOR = 1016;
inline constexpr int IDC_LINK_SITE = 1017;

// Window-menu commands (compared with their low four bits masked off, see StandardIds.h).
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned IDM_PREVIEWREPLACE = 0x0020;
inline constexpr unsigned IDM_STOPREPLACE = 0x0030;
inline constexpr unsigned IDM_UNDO = 0x0040;
inline constexpr unsigned IDM_ADVANCED = 0x0050;

// Icon 128 as a Qt resource.
inline constexpr const char* IDR_MAINFRAME_PATH = ":/icons/veldrix.png";
