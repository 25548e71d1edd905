/*
 * Holds the constant tables behind the reporter's texts and builds a fresh, editable text set from
 * the defaults. The tables are tied together by position: MessageNames points into DefaultTexts by
 * index, so moving a default text without changing its row there gives a label the wrong text.
 * Labels repeat, as "ID" does for texts 51, 56 and 133, so the index identifies a row and the
 * label doesn't. The rows are not in index order either: those of the Send Dialog, 110 to 122,
 * stand before "Application Header", 37. Text 153 has no row.
 */
#include "ui/MessageTexts.h"

namespace crashreport {

// The position is what counts; the number behind an entry is a comment that the compiler doesn't
// check. Code refers to some positions by number, as FreezeMessage does with 156, and the option
// stream stores the texts in this order, so an entry inserted in the middle shifts the meaning of
// those after it. Equal wording doesn't make two entries one: 17 and 125 are both "&OK" but belong
// to different dialogs and can be changed separately. An ampersand marks a button's shortcut
// letter. Too many entries don't compile, but one too few leaves a null pointer at the end.
const std::array<const char*, TextCount> DefaultTexts = {
    "Information.",  // 0
    "Question.",  // 1
    "Error.",  // 2
    "Error occurred",  // 3
    "An error has occurred during program execution.\r\nPlease read the following information for further details.",  // 4
    "General",  // 5
    "General Information",  // 6
    "Call Stack",  // 7
    "Call Stack Information",  // 8
    "Modules",  // 9
    "Modules Information",  // 10
    "Processes",  // 11
    "Processes Information",  // 12
    "Assembler",  // 13
    "Assembler Information",  // 14
    "CPU",  // 15
    "CPU Information",  // 16
    "&OK",  // 17
    "&Terminate",  // 18
    "&Restart",  // 19
    "&Details",  // 20
    "&Help",  // 21
    "&Send this error via Internet",  // 22
    "&Attach a Screenshot image",  // 23
    "&Copy to Clipboard",  // 24
    "Go to the Support Page",  // 25
    "The application has encountered a problem. We are sorry for the inconvenience.",  // 26
    "Restart application.",  // 27
    "Terminate application.",  // 28
    "Please tell us about this problem.",  // 29
    "We have created an error report that you can send to us. We will treat this report as confidential and anonymous.",  // 30
    "To see what data the error report contains,",  // 31
    "click here.",  // 32
    "What were you doing when the problem happened (optional)?",  // 33
    "Email address (optional):",  // 34
    "&Send Error Report",  // 35
    "&Don't Send",  // 36
    "Application",  // 37
    "Start Date",  // 38
    "Name/Description",  // 39
    "Version Number",  // 40
    "Parameters",  // 41
    "Compilation Date",  // 42
    "Up Time",  // 43
    "Exception",  // 44
    "Date",  // 45
    "Address",  // 46
    "Module Name",  // 47
    "Module Version",  // 48
    "Type",  // 49
    "Message",  // 50
    "ID",  // 51
    "Count",  // 52
    "Status",  // 53
    "Note",  // 54
    "User",  // 55
    "ID",  // 56
    "Name",  // 57
    "Email",  // 58
    "Company",  // 59
    "Privileges",  // 60
    "Active Controls",  // 61
    "Form Class",  // 62
    "Form Text",  // 63
    "Control Class",  // 64
    "Control Text",  // 65
    "Computer",  // 66
    "Name",  // 67
    "Total Memory",  // 68
    "Free Memory",  // 69
    "Total Disk",  // 70
    "Free Disk",  // 71
    "System Up Time",  // 72
    "Processor",  // 73
    "Display Mode",  // 74
    "Display DPI",  // 75
    "Video Card",  // 76
    "Printer",  // 77
    "Operating System",  // 78
    "Type",  // 79
    "Build #",  // 80
    "Update",  // 81
    "Language",  // 82
    "Charset",  // 83
    "Network",  // 84
    "IP Address",  // 85
    "Submask",  // 86
    "Gateway",  // 87
    "DNS 1",  // 88
    "DNS 2",  // 89
    "DHCP",  // 90
    "Custom Information",  // 91
    "Address",  // 92
    "Module",  // 93
    "Unit",  // 94
    "Class",  // 95
    "Procedure/Method",  // 96
    "Line",  // 97
    "Main",  // 98
    "Exception Thread",  // 99
    "Running Thread",  // 100
    "Calling Thread",  // 101
    "ID",  // 102
    "Priority",  // 103
    "Class",  // 104
    "Memory Leak",  // 105
    "Data",  // 106
    "Type",  // 107
    "Total size",  // 108
    "Count",  // 109
    "Send.",  // 110
    "Message",  // 111
    "Resolving DNS...",  // 112
    "Login...",  // 113
    "Connecting with server...",  // 114
    "Connected with server.",  // 115
    "Sending message...",  // 116
    "Message sent.",  // 117
    "Select project...",  // 118
    "Searching...",  // 119
    "Modifying...",  // 120
    "Disconnecting...",  // 121
    "Disconnected.",  // 122
    "Request",  // 123
    "Please describe the steps to reproduce the error:",  // 124
    "&OK",  // 125
    "Handle",  // 126
    "Name",  // 127
    "Description",  // 128
    "Version",  // 129
    "Size",  // 130
    "Modified",  // 131
    "Path",  // 132
    "ID",  // 133
    "Name",  // 134
    "Description",  // 135
    "Version",  // 136
    "Memory",  // 137
    "Priority",  // 138
    "Threads",  // 139
    "Path",  // 140
    "Registers",  // 141
    "Stack",  // 142
    "Memory Dump",  // 143
    "The message was sent successfully.",  // 144
    "Sorry, sending the message didn't work.",  // 145
    "These BUG is just closed.\r\nContact the program support to obtain an update.",  // 146
    "Unknown error.",  // 147
    "Invalid login request.",  // 148
    "Invalid search request.",  // 149
    "Invalid selection request.",  // 150
    "Invalid insert request.",  // 151
    "Invalid modify request.",  // 152
    "",  // 153
    "Multi Free memory leak.",  // 154
    "Memory Overrun leak.",  // 155
    "The application seems to be frozen.",  // 156
    "Invalid email.",  // 157
};

// Gives the starting texts of an option set; TDeroroModuleOptions::Reset assigns the result to its
// own texts. The set is returned by value, so changing a text in one option set touches neither
// the default table nor another set. The texts are copied as written, without expanding variables;
// that happens later, when GetText reads one.
TCustomizedTexts DefaultCustomizedTexts() {
  TCustomizedTexts texts;
  // Each pointer's characters are copied into a string of its own. Assigning a null pointer to a
  // std::string is undefined behaviour, so an unused text has to stay in the table as an empty
  // string, as 153 does, instead of being left out. Both arrays have TextCount elements, which
  // keeps the index in range for both.
  for (int i = 0; i < TextCount; ++i) texts[i] = DefaultTexts[i];
  return texts;
}

// An entry is "section|field", and its position is the field's bit: a mask of 0x80000 has bit 19
// set and so selects "User|Privileges". Saved options fix these positions too, because the mask is
// written there as six bytes, and WidenReportFields names insert positions for older layouts. A
// field added in the middle would make saved masks select the wrong fields. The order is not that
// of the default texts: Privileges comes before Company here, while text 59 is Company and text 60
// Privileges, so a field's caption can't be found by adding a fixed offset.
const std::array<const char*, ReportFieldCount> ReportFieldNames = {
    "Application|Start Date",
    "Application|Name",
    "Application|Version Number",
    "Application|Parameters",
    "Application|Compilation Date",
    "Application|Up Time",
    "Exception|Date",
    "Exception|Address",
    "Exception|Module Name",
    "Exception|Module Version",
    "Exception|Type",
    "Exception|Message",
    "Exception|ID",
    "Exception|Count",
    "Exception|Status",
    "Exception|Note",
    "User|ID",
    "User|Name",
    "User|Email",
    "User|Privileges",
    "User|Company",
    "Active Controls|Form Class",
    "Active Controls|Form Text",
    "Active Controls|Control Class",
    "Active Controls|Control Text",
    "Computer|Name",
    "Computer|Total Memory",
    "Computer|Free Memory",
    "Computer|Total Disk",
    "Computer|Free Disk",
    "Computer|System Up Time",
    "Computer|Processor",
    "Computer|Display Mode",
    "Computer|Display DPI",
    "Computer|Video Card",
    "Computer|Printer",
    "Operating System|Type",
    "Operating System|Build #",
    "Operating System|Update",
    "Operating System|Language",
    "Operating System|Charset",
    "Network|IP Address",
    "Network|Submask",
    "Network|Gateway",
    "Network|DNS 1",
    "Network|DNS 2",
    "Network|DHCP",
    "Custom Data|All",
};

// An entry is a variable's name, " | " and a description for the reader; the names stand here
// without the percent signs that surround them in a text. The table holds no values: "{username}"
// and "{computername}" are plain characters of a description, and a doubled backslash in the
// source is one backslash in the text. Names with a leading underscore come first and the rest
// follow alphabetically, which gives a new entry its place. Adding one also means raising
// VariableCount, or the initialiser no longer compiles.
const std::array<const char*, VariableCount> VariableDescriptions = {
    "_BugReport | Full DeroroLog bug report",
    "_ExceptModuleDesc | Description of the module that has raised the last exception",
    "_ExceptModuleName | Name of the module that has raised the last exception",
    "_ExceptModuleVer | Version of the module that has raised the last exception",
    "_ExceptMsg | Last exception message",
    "_LineBreak | Line break",
    "_MainModuleDesc | Description of the current running module",
    "_MainModuleName | Name of the current running module",
    "_MainModuleVer | Version of the current running module",
    "AllUsersProfile | \\Documents and Settings\\All Users",
    "AppData | \\Documents and Settings\\{username}\\Application Data",
    "CD | Current directory with its full path",
    "ComputerName | {computername}",
    "Date | Current date in the format determined by OS",
    "HomeDrive | The drive containing the Home directory",
    "HomePath | \\Documents and Settings\\{username}",
    "ProgramFiles | Directory containing program files",
    "SystemDrive | The drive containing the Windows root directory",
    "SystemRoot | The Windows root directory",
    "Temp | Temporary directory",
    "Time | Current time in the format determined by OS",
    "Tmp | Temporary directory",
    "UserDomain | Current user domain name",
    "UserName | {username}",
    "UserProfile | \\Documents and Settings\\{username}",
    "WinDir | Windows directory",
};

// Entries of "General Data" other than its section headers are indented.
const std::array<EMsgsRec, MessageNameCount> MessageNames = {{
    {"Message captions", -1},
    {"Information", 0},
    {"Question", 1},
    {"Error", 2},
    {"Exception Dialog (DeroroLog type)", -1},
    {"Caption (all types)", 3},
    {"Error message", 4},
    {"General Caption", 5},
    {"General Header", 6},
    {"Call Stack Caption", 7},
    {"Call Stack Header", 8},
    {"Modules List Caption", 9},
    {"Modules List Header", 10},
    {"Processes List Caption", 11},
    {"Processes List Header", 12},
    {"Asembler Caption", 13},
    {"Assembler Header", 14},
    {"CPU Caption", 15},
    {"CPU Header", 16},
    {"OK Button", 17},
    {"Terminate Button", 18},
    {"Restart Button", 19},
    {"Details Button", 20},
    {"Custom Button (all typed)", 21},
    {"Internet message", 22},
    {"Screenshot message", 23},
    {"Copy message", 24},
    {"Support message", 25},
    {"Exception Dialog (Classic type)", -1},
    {"Error message", 26},
    {"Restart message", 27},
    {"Terminate message", 28},
    {"\"Please...\" message", 29},
    {"Details message", 30},
    {"\"To see...\" message", 31},
    {"\"click here\" message", 32},
    {"\"How to reproduce\" message", 33},
    {"\"Email address\" text", 34},
    {"Send Button", 35},
    {"Don't Send Button", 36},
    {"Send Dialog", -1},
    {"Caption", 110},
    {"Message", 111},
    {"Resolving message", 112},
    {"Login message", 113},
    {"Connecting message", 114},
    {"Connected message", 115},
    {"Sending message", 116},
    {"Sent message", 117},
    {"Select project message", 118},
    {"Searching message", 119},
    {"Modifying message", 120},
    {"Disconnecting message", 121},
    {"Disconnected message", 122},
    {"Reproduce Dialog", -1},
    {"Caption", 123},
    {"Request message", 124},
    {"OK Button", 125},
    {"General Data", -1},
    {"Application Header", 37},
    {"    Start Date", 38},
    {"    Name/Description", 39},
    {"    Version Number", 40},
    {"    Parameters", 41},
    {"    Compilation Date", 42},
    {"    Up Time", 43},
    {"Exception Header", 44},
    {"    Date", 45},
    {"    Address", 46},
    {"    Module Name", 47},
    {"    Module Version", 48},
    {"    Type", 49},
    {"    Message", 50},
    {"    ID", 51},
    {"    Count", 52},
    {"    Status", 53},
    {"    Note", 54},
    {"User Header", 55},
    {"    ID", 56},
    {"    Name", 57},
    {"    Email", 58},
    {"    Company", 59},
    {"    Privileges", 60},
    {"Active Controls Header", 61},
    {"    Form Class", 62},
    {"    Form Text", 63},
    {"    Control Class", 64},
    {"    Control Text", 65},
    {"Computer Header", 66},
    {"    Name", 67},
    {"    Total Memory", 68},
    {"    Free Memory", 69},
    {"    Total Disk", 70},
    {"    Free Disk", 71},
    {"    System Up Time", 72},
    {"    Processor", 73},
    {"    Display Mode", 74},
    {"    Display DPI", 75},
    {"    Video Card", 76},
    {"    Printer", 77},
    {"Operating System Header", 78},
    {"    Type", 79},
    {"    Build #", 80},
    {"    Update", 81},
    {"    Language", 82},
    {"    Charset", 83},
    {"Network Header", 84},
    {"    IP Address", 85},
    {"    Submask", 86},
    {"    Gateway", 87},
    {"    DNS 1", 88},
    {"    DNS 2", 89},
    {"    DHCP", 90},
    {"Custom Information Header", 91},
    {"Call Stack", -1},
    {"Address", 92},
    {"Module", 93},
    {"Unit", 94},
    {"Class", 95},
    {"Procedure/Method", 96},
    {"Line", 97},
    {"Threads Data", -1},
    {"Main Thread", 98},
    {"Exception Thread", 99},
    {"Running Thread", 100},
    {"Calling Thread", 101},
    {"Thread ID", 102},
    {"Thread Priority", 103},
    {"Thread Class", 104},
    {"Leaks Data", -1},
    {"Leak Caption", 105},
    {"Leak 'Data'", 106},
    {"Leak Type", 107},
    {"Leak Size", 108},
    {"Leak Count", 109},
    {"Modules List", -1},
    {"Handle", 126},
    {"Name", 127},
    {"Description", 128},
    {"Version", 129},
    {"Size", 130},
    {"Last Modified", 131},
    {"Path", 132},
    {"Processes List", -1},
    {"ID", 133},
    {"Name", 134},
    {"Description", 135},
    {"Version", 136},
    {"Memory", 137},
    {"Priority", 138},
    {"Threads", 139},
    {"Path", 140},
    {"CPU", -1},
    {"Registers", 141},
    {"Stack", 142},
    {"Memory Dump", 143},
    {"Send messages", -1},
    {"Success", 144},
    {"Failure", 145},
    {"Bug closed", 146},
    {"Unknown error", 147},
    {"Invalid login", 148},
    {"Invalid search", 149},
    {"Invalid selection", 150},
    {"Invalid insert", 151},
    {"Invalid modify", 152},
    {"Other messages", -1},
    {"Multi Free exception", 154},
    {"Memory Overrun exception", 155},
    {"Anti Freeze exception", 156},
    {"Invalid email", 157},
}};

}  // namespace crashreport
