#pragma once

// The program's pages on the web, all on its own site, and the one way they are opened.
namespace veldrix::pages {

inline constexpr const char* Home = "https://veldrix.example/";
inline constexpr const char* News = "https://news.veldrix.example/";
inline constexpr const char* Shop = "https://veldrix.example/shop/";
inline constexpr const char* Workshop = "https://workshop.veldrix.example/";
inline constexpr const char* Author = "https://xiaowei.veldrix.example/";
inline constexpr const char* Software = "https://veldrix.example/software/";
// Shown when the dialog is cancelled.
inline constexpr const char* Exit = Home;

}  // namespace veldrix::pages

// Opens a page in the user's browser without waiting for it. Whether that worked is not
// looked at: a missing browser must never keep the dialog from closing. Tests catch the
// pages with QDesktopServices::setUrlHandler.
void OpenWebPage(const char* address);
