#pragma once

#include <QLatin1String>

// Groups and keys of the settings store. Stored files outlive versions of the program, so
// every reader and writer names a key from here and it is spelt in one place only.
namespace SettingsKeys {

constexpr QLatin1String uiGroup("UI");
constexpr QLatin1String sessionGroup("Session");

// Group "UI".
constexpr QLatin1String windowWidth("windowWidth");
constexpr QLatin1String windowHeight("windowHeight");
constexpr QLatin1String checkUpdatesAtStart("check_updates_at_start");
constexpr QLatin1String openMinimizedAtStart("open_minimized_at_start");
// Written by earlier versions; start at login lives in the platform's own store now.
constexpr QLatin1String openAtStart("open_at_start");
constexpr QLatin1String defaultRemoteApp("default_remote_app");
constexpr QLatin1String qaMode("isQAMode");

// Group "Session".
constexpr QLatin1String selectedEnv("selectedEnv");
constexpr QLatin1String selectedEnvIsProd("selectedEnvIsProd");
constexpr QLatin1String customEnv("customEnv");
constexpr QLatin1String token("token");
constexpr QLatin1String tokenType("token_type");
constexpr QLatin1String expiresIn("expires_in");
constexpr QLatin1String refreshToken("refresh_token");

} // namespace SettingsKeys
