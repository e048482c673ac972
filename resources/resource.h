// Command and control identifiers shared by the dialog template, the dialog
// handler and the browser commands. Plain defines only: windres reads it too.
// IDCANCEL (the Close button) comes from <windows.h>.
#pragma once

#define IDC_FILE 1000
#define IDC_PATH 1001
#define IDC_SECTION_NEXT 1002
#define IDC_PAGE_NEXT 1003
#define IDC_SECTION 1004
// Internal: fills every row from the records; no control carries it.
#define IDC_REFRESH 1005
#define IDC_SECTION_PREV 1006
#define IDC_RESET 2001
#define IDC_LOAD 2002

// Row r (0 ... 12) has the key box IDC_KEY0 + r, the value box IDC_VALUE0 + r
// and the Save button IDC_SAVE0 + r.
#define IDC_KEY0 1105
#define IDC_VALUE0 3000
#define IDC_SAVE0 4000
