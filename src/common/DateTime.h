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

// The date in the process-wide short date format (ShortDateFormat) with the
// current date separator (DateSeparator) in place of each "/": "d" and "dd"
// the day, "m" and "mm" the month, "mmm" and "mmmm" its short and long name,
// "yy" the year's last two digits, "yyyy" the whole year (letters in any
// case); anything else is copied. 15 March 2001 with "d/mm/yy" and "/" is
// "15/03/01".
std::string DateToStr(TDateTime date);
// The same in the given format.
std::string FormatDate(TDateTime date, const std::string& format);
