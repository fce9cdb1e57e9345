#pragma once

#include "platform/debugoutput.h"

#include <string>
#include <string_view>

// Failures never leave the station interface as exceptions: an operation that throws is reported
// to the diagnostic output under its qualified name and gives its failure value.
namespace stationif_detail {

inline void reportException(std::string_view qualifiedName) noexcept
{
    try {
        platform::debugOutput("EXCEPTION THROWN: " + std::string(qualifiedName) + "\n");
    } catch (...) {
    }
}

template <class Result, class Body>
Result guarded(std::string_view qualifiedName, Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        reportException(qualifiedName);
        return failure;
    }
}

template <class Body> void guarded(std::string_view qualifiedName, Body body) noexcept
{
    try {
        body();
    } catch (...) {
        reportException(qualifiedName);
    }
}

} // namespace stationif_detail
