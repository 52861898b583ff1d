// The sections and keys of pref.ini.
#pragma once

namespace tolvanix::window::keys {

// Section names as they appear in pref.ini: renaming one strands the values already saved under
// the old name.
inline constexpr const char* kForm = "Form";
inline constexpr const char* kProx = "Prox";
inline constexpr const char* kAuzh = "Auzh";

inline constexpr const char* kMinOrNorm = "MinOrNorm";
inline constexpr const char* kVisible = "Visible";
inline constexpr const char* kCachedLinkMessage = "CachedLinkMessage";
inline constexpr const char* kConnectingMessage = "ConnectingMessage";
inline constexpr const char* kAutoSize = "AutoSize";
inline constexpr const char* kUseProxy = "UseProxy";
inline constexpr const char* kMessageTime = "MessageTime";
inline constexpr const char* kProxyName = "ProxyName";
inline constexpr const char* kAuzhName = "AuzhName";
// The two Pass keys are also handed to the password helpers together with the stored text.
inline constexpr const char* kAuzhPass = "AuzhPass";
inline constexpr const char* kSiteAuzhName = "SiteAuzhName";
inline constexpr const char* kSiteAuzhPass = "SiteAuzhPass";

}  // namespace tolvanix::window::keys
