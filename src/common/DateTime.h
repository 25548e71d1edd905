#pragma once
// Dates are double day counts with day 0 on 30 December 1899 and the time
// of day as the fraction (TDateTime, AllDefs.h); years run from 1 to 9999.
// Dates before day 0 count their date part with floor, so every date has one
// calendar day.
//
// Month names and the AM and PM strings are the English ones, the time
// separator is ":".
#include <array>
#include <string>

#include "AllDefs.h"

extern const std::array<const char*, 12> LongMonthNames;   // "January" .. "December"
extern const std::array<const char*, 12> ShortMonthNames;  // "Jan" .. "Dec"
extern const char* const TimeAMString;                     // "AM"
extern const char* const TimePMString;                     // "PM"
constexpr char TimeSeparator = ':';

bool IsLeapYear(int year);
// Days of the month (28 to 31); 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// False (date unchanged) when the day does not exist or the year lies
// outside 1..9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// The same; throws EConvertError for a day that does not exist.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
// Today's date in local time, without a time of day.
TDateTime Today();

// Two-digit years name the hundred years that end with the present one
// (measurements lie in the past), and 2000 to 2019 always lie among them.
// Readers and writers of date texts share this window, so that a date
// written with two digits reads back as itself. Taken once per process.
int TwoDigitYearWindowStart();
// The same window's first year for a present year other than today's.
int TwoDigitYearWindowStartIn(int presentYear);
// The year a year written with two digits (0..99) is read as.
int YearOfTwoDigits(int twoDigits);
// True when the year, written with two digits, reads back as itself.
bool TwoDigitsReadBack(int year);

// The date in the process-wide short date format (ShortDateFormat) with the
// current date separator (DateSeparator) in place of each "/": "d" and "dd"
// the day, "m" and "mm" the month, "mmm" and "mmmm" its short and long name,
// "yy" the year's last two digits, or all four when two would read back as
// another year (TwoDigitsReadBack), "yyyy" the whole year (letters in any
// case); anything else is copied. 15 March 2001 with "d/mm/yy" and "/" is
// "15/03/01", 1 July 1875 "1/07/1875".
std::string DateToStr(TDateTime date);
// The same in the given format.
std::string FormatDate(TDateTime date, const std::string& format);
