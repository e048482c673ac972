#include "template_controls.h"

const TemplateControl templateControls[] = {
    {2, button, "閉じる", 266, 7, 50, 14},        // Close
    {1000, button, "ファイル", 13, 7, 50, 14},    // File
    {1001, edit, "", 70, 7, 184, 14},             // path
    {1002, button, "+", 7, 32, 40, 14},           // next section
    {1003, button, "+", 9, 62, 50, 14},           // next page
    {1004, edit, "", 102, 32, 79, 14},            // section
    {1105, edit, "", 65, 62, 76, 14},             // key, row 0
    {1106, edit, "", 58, 77, 79, 14},             // key, row 1
    {1107, edit, "", 51, 94, 80, 14},             // key, row 2
    {1108, edit, "", 41, 110, 78, 14},            // key, row 3
    {1109, edit, "", 32, 126, 80, 14},            // key, row 4
    {1110, edit, "", 21, 142, 81, 14},            // key, row 5
    {1111, edit, "", 13, 159, 81, 14},            // key, row 6
    {1112, edit, "", 23, 176, 77, 14},            // key, row 7
    {1113, edit, "", 35, 190, 70, 14},            // key, row 8
    {1114, edit, "", 45, 206, 64, 14},            // key, row 9
    {1115, edit, "", 56, 223, 60, 14},            // key, row 10
    {1116, edit, "", 63, 240, 62, 14},            // key, row 11
    {3000, edit, "", 153, 61, 117, 14},           // value, row 0
    {2001, button, "リセット", 85, 288, 50, 14},  // Reset
    {2002, button, "読み込み", 30, 288, 50, 14},  // Load
    {3001, edit, "", 145, 78, 115, 14},           // value, row 1
    {3002, edit, "", 139, 95, 108, 14},           // value, row 2
    {3003, edit, "", 128, 111, 110, 14},          // value, row 3
    {3004, edit, "", 120, 127, 107, 14},          // value, row 4
    {3005, edit, "", 114, 142, 106, 14},          // value, row 5
    {3006, edit, "", 105, 158, 144, 14},          // value, row 6
    {3007, edit, "", 111, 177, 144, 14},          // value, row 7
    {3008, edit, "", 116, 193, 144, 14},          // value, row 8
    {3009, edit, "", 121, 208, 140, 14},          // value, row 9
    {3010, edit, "", 127, 226, 137, 14},          // value, row 10
    {3011, edit, "", 132, 242, 136, 14},          // value, row 11
    {3012, edit, "", 140, 261, 138, 14},          // value, row 12
    {1117, edit, "", 67, 258, 65, 14},            // key, row 12
    {4000, button, "保存", 275, 62, 33, 14},      // Save, row 0
    {4001, button, "保存", 265, 77, 33, 14},      // Save, row 1
    {4002, button, "保存", 253, 96, 33, 14},      // Save, row 2
    {4003, button, "保存", 242, 110, 33, 14},     // Save, row 3
    {4004, button, "保存", 232, 125, 33, 14},     // Save, row 4
    {4005, button, "保存", 229, 142, 33, 14},     // Save, row 5
    {4006, button, "保存", 251, 160, 33, 14},     // Save, row 6
    {4007, button, "保存", 260, 176, 33, 14},     // Save, row 7
    {4008, button, "保存", 262, 193, 33, 14},     // Save, row 8
    {4009, button, "保存", 263, 210, 33, 14},     // Save, row 9
    {4010, button, "保存", 269, 227, 33, 14},     // Save, row 10
    {4011, button, "保存", 275, 242, 33, 14},     // Save, row 11
    {4012, button, "保存", 283, 261, 33, 14},     // Save, row 12
    {1006, button, "-", 54, 32, 42, 14},          // previous section
};
