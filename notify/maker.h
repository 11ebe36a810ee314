#pragma once
// The maker's addresses: its web site (the service gateway's address page,
// the information page's link) and its e-mail.
namespace wk {

inline constexpr const char* kMakerSite = "https://www.wyrlakamera.example";
inline constexpr const char* kMakerEmail = "info@wyrlakamera.example";

}  // namespace wk
