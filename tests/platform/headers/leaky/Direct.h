/*
 * Holds a libcurl handle, so its includers also get curl's header.
 */
#pragma once

#include <curl/curl.h>

struct Direct {
    CURL* handle = nullptr;
};
