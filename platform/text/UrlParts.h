#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The parts of an absolute URL, unchanged: "scheme://user:password@host:port/path?query#fragment".
struct UrlParts {
    std::string_view strScheme;
    std::string_view strAuthority; ///< "user:password@host:port"; may be empty
    std::string_view strUserInfo;  ///< "user:password"; may be empty
    std::string_view strHost;      ///< "host:port", as far as it is there
    std::string_view strRest;      ///< path, query and fragment; may be empty
};

/// Splits a URL. The scheme ends before the first of "/?#:", the authority before the first of "/?#".
/// @return nothing if the scheme or the "://" after it is missing
std::optional<UrlParts> SplitUrl(std::string_view strUrl);

/// The text with the letters of ASCII in lower case, whatever the host's locale is.
std::string LowerCase(std::string_view strText);
