// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quilo::product {

// The build's constants, set by CMake options (QUILO_WEBSITE_URL, QUILO_WEB_SERVICE_URL,
// QUILO_SUPPORT_EMAIL, QUILO_BUILD_NUMBER) and the release (the CMake project's version). The
// build number is empty when none was given.
inline constexpr const char* version = QUILO_VERSION_TEXT;
inline constexpr const char* buildNumber = QUILO_BUILD_NUMBER;
inline constexpr const char* websiteUrl = QUILO_WEBSITE_URL;
// The origin of the feedback endpoint, without a trailing slash.
inline constexpr const char* webServiceUrl = QUILO_WEB_SERVICE_URL;
inline constexpr const char* supportAddress = QUILO_SUPPORT_EMAIL;

// The session-bus name of the control interface is the product's domain in reverse order.
inline constexpr const char* controlServiceName = "app.quilo.Quilo";
inline constexpr const char* controlObjectPath = "/app/quilo/Quilo";
inline constexpr const char* controlInterfaceName = "app.quilo.Quilo1";

} // namespace quilo::product
