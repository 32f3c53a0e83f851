// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quilo::product {

// The release (the CMake project's version, set by the build).
inline constexpr const char* version = QUILO_VERSION;
// The product's web site; the session-bus name of the control interface is its domain in
// reverse order.
inline constexpr const char* websiteUrl = "https://quilo.app";
inline constexpr const char* controlServiceName = "app.quilo.Quilo";
inline constexpr const char* controlObjectPath = "/app/quilo/Quilo";
inline constexpr const char* controlInterfaceName = "app.quilo.Quilo1";

} // namespace quilo::product
