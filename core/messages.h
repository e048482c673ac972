// The program's own message texts and captions, all of them here, as code
// page 932 bytes whatever the files' encoding; showMessage (own_text.h)
// converts them to the active code page on their way to MessageBoxA.
#pragma once

#include <windows.h>

// 保存します: the save question, and the question about a longer stored value.
extern const char saveCaption[];
// エラー: the boxes that say why nothing was saved.
extern const char errorCaption[];

// 値を保存できませんでした。 and a line end; the reason follows.
extern const char notSavedText[];
// 理由はわかりません。: the writer failed without saying why.
extern const char unknownReasonText[];
// エラー コード %lu: the system has no text for the error.
extern const char errorCodeText[];

// %sが %d バイトを超えているため、保存しませんでした。 (a box name, the limit)
extern const char tooLongText[];
// パス, セクション, キー, 値: the boxes that Save reads.
extern const char pathBoxName[];
extern const char sectionBoxName[];
extern const char keyBoxName[];
extern const char valueBoxName[];

// ファイルにある値は %lu バイト%sですが、書き込むのは %lu バイトです。 and
// that the whole stored value is replaced, what the row did not show of it
// lost (the stored bytes, atLeastWord or "", the bytes written).
extern const char storedLongerText[];
// 以上: the stored value fills the buffer it was read into.
extern const char atLeastWord[];

// Where a save would land when not on the row's own line, as a trial write
// of a copy shows. Question: the key comes first on line %ld of the section.
extern const char earlierKeyText[];
// Refusals, where the profile functions do not find the row's own section
// and key: the row has no section, it is a later piece of a line longer
// than %d bytes, or they read its section or key by another name.
extern const char beforeSectionsText[];
extern const char linePieceText[];
extern const char notFoundText[];
// The questions: the write changes another line %ld (its line number twice,
// its text); the value the file holds differs from the row's (it, the value
// written); %ld other lines would not keep their bytes, the first on line
// %ld (its text follows); %ld lines would be added. otherEncodingText may
// follow, then askText.
extern const char otherLineText[];
extern const char storedDiffersText[];
extern const char manyLinesText[];
extern const char addedLinesText[];
extern const char otherEncodingText[];
// An untouched row whose line the writer would still rewrite (its text follows).
extern const char unkeptBytesText[];
// The row's line holds %lu bytes more than the row showed, which the write
// replaces too (the value written).
extern const char hiddenBytesText[];
extern const char askText[];

// The start-up box when the dialog cannot be made.
extern const char startErrorText[];
extern const char startErrorCaption[];

// ---- Which file, why, and what to do: the read and save reports ----

// ファイル: , before the file's path (cut in the middle when long).
extern const char fileLabel[];
extern const char tempFolderLabel[];
// ファイルを読み込めませんでした。行の表示は前のままです。 and a line end.
extern const char notReadText[];
// パイプやデバイスなど、…: a device or a pipe was chosen.
extern const char notOnDiskText[];
// One line of what to do after a failed read: no permission (or a folder),
// a file not there, another program holding it, a pipe or a device.
extern const char readAccessAdviceText[];
extern const char readNotFoundAdviceText[];
extern const char readLockAdviceText[];
extern const char notOnDiskAdviceText[];

// ---- A chosen file that looks written in another encoding ----

// ファイルの文字コード: the notice's caption.
extern const char encodingCaption[];
// The native program: what the file looks like, and how to open it as such.
extern const char utf8ReadAs932Notice[];
extern const char cp932ReadAsUtf8Notice[];
// The Windows program, which reads in the system's code page: what a save
// may do to such a file, and what to use instead.
extern const char utf8OnSystem932Notice[];
extern const char cp932OnSystemUtf8Notice[];
// One line of what to do after a failed save: access denied, a full disk,
// another program holding the file.
extern const char accessAdviceText[];
extern const char diskFullAdviceText[];
extern const char lockAdviceText[];
// キーが入力されていません。 / キーが空白だけです。 and what to do.
extern const char emptyKeyText[];
extern const char blankKeyText[];
