#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Words for log lines about exchanges that must give away neither a password nor a report.

/// The URL of a server or a proxy with "***" in place of its password: http://user:***@host/. A proxy may
/// lack the scheme. If it is unclear where the password ends, more is replaced rather than less.
std::string WithoutPassword(std::string_view strUrl);

/// A text, such as an error message, in which each URL is one without a password.
std::string WithoutPasswords(std::string_view strText);

/// The beginning of a body that a server sent, in quotes and with everything unsafe escaped, for a reader who
/// wants to see what kind of reply it is: `"<html>…`. If the server repeats a part of the report that was
/// sent to it, this says so instead.
/// @param strReport  the body of the request
/// @return empty for an empty body
std::string BeginningOf(std::string_view strBody, std::string_view strReport);

/// How many bytes of a body `BeginningOf` shows.
inline constexpr std::size_t SHOWN_BYTES = 200;

/// In how many bytes of a body `BeginningOf` looks for the report.
inline constexpr std::size_t CHECKED_BYTES = 2000;

/// What it says of a body that repeats the report.
inline constexpr const char* REPEATS_REPORT = "(it repeats the report)";
