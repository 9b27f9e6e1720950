#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CloudSdk {

// What came back for one HTTP request: built from the finished engine web request.
struct HttpResponseData {
    long statusCode = 0;
    bool isSuccess = false;  // a 2xx answer
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;

    // The value of a header, compared without regard to case; empty when absent.
    std::string Header(std::string_view name) const {
        auto same = [name](const auto& header) {
            return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                              [](unsigned char a, unsigned char b) {
                                  return std::tolower(a) == std::tolower(b);
                              });
        };
        auto found = std::find_if(headers.begin(), headers.end(), same);
        return found == headers.end() ? std::string() : found->second;
    }
};

}  // namespace CloudSdk
