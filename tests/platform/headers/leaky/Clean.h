/*
 * Holds a string, needing nothing beyond the standard library.
 */
#pragma once

#include <string>

struct Clean {
    std::string name;
};
