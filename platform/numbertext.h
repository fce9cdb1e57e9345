#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Numbers that are stored, sent, logged or replayed are written and read in one form, with '.'
// as the decimal point and no grouping, whatever the process's locale: Qt sets the C library's
// locale from the environment, and the C library's printf and scanf families then follow it.
// Texts shown to the user are not formed here; they take the user's separators on the way in
// and out (CUtilityConvert).
namespace platform {

// snprintf, vsnprintf and fprintf in the program's number form.
int formatNumbers(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int formatNumbersV(char *buffer, size_t size, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));
int writeNumbers(std::FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The whole formatted text, however long.
std::string formattedNumbers(const char *format, ...) __attribute__((format(printf, 1, 2)));

// sscanf in the program's number form.
int scanNumbers(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));

// The leading number of a text, as atof reads it ("1.5" is 1.5 and "1,5" is 1 in every locale);
// nothing numeric or an out-of-range value gives 0.
double leadingNumber(std::string_view text);

} // namespace platform
