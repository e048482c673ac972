// The program's own message texts and captions, all of them here, as bytes
// of the texts' code page whatever the files' encoding (932, or UTF-8 in
// vantrel-utf8.exe: own_text.h); showMessage (own_text.h) converts them to
// the active code page on their way to MessageBoxA.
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
// The questions: the value the file holds differs from the row's (it, the
// value written). otherEncodingText may follow, then askText.
extern const char storedDiffersText[];
extern const char otherEncodingText[];
// An untouched row whose line a save would still rewrite (how follows).
extern const char unkeptBytesText[];
// The row's line holds %lu bytes more than the row showed, which the write
// replaces too (the value written).
extern const char hiddenBytesText[];
extern const char askText[];

// What a save changes besides the row's value: where it lands (not on the
// row's line; besides it; a row of no line), then line by line, each text
// quoted as 「…」 (emptyLineWord for an empty line): line %ld's text becomes
// another; in line %ld (its start) a part becomes another, or goes; line %ld
// goes; line %ld is added; %ld lines change in blanks or line ends only,
// the first line %ld; %ld lines more. Then the keys the reader no longer
// finds (section, key), or finds with another value (section, key, values).
extern const char landingText[];
extern const char othersTooText[];
extern const char changesText[];
extern const char lineChangedText[];
extern const char linePartChangedText[];
extern const char linePartLostText[];
extern const char lineRemovedText[];
extern const char lineAddedText[];
extern const char reformattedText[];
extern const char moreLinesText[];
// A long line that differs beyond what is held of it (line, its start, bytes).
extern const char lineLaterPartText[];
// More lines changed or went than their keys were looked at.
extern const char keysUncheckedText[];
// A typed value whose line the writer rewrites in its key too.
extern const char ownKeyChangedText[];
extern const char emptyLineWord[];
extern const char quotedText[];
extern const char keyGoneText[];
extern const char keyValueText[];
// A file with a UTF-8 byte-order mark whose text is not UTF-8.
extern const char byteOrderMarkText[];
// Nothing written: the typed value (quoted) is stored as (quoted), which the
// file holds already.
extern const char storedSameText[];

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
// The Windows programs, which read in the code page their manifests name:
// what a save may do to such a file, and the other program to use instead.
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

// ---- Close with typed texts, a folder for a file ----

// 閉じます: the question before Close drops what the user typed.
extern const char closeCaption[];
// 保存していない変更があります。閉じますか？
extern const char unsavedCloseText[];
// The save's path names a folder, and what to do.
extern const char folderPathText[];
// The native program's advice on access denied: the write permission, as
// the system there has it (accessAdviceText is the Windows program's).
extern const char writePermissionAdviceText[];

// ---- A Windows program that did not get its code page ----

// The box at start where the system ignored the manifest: the caption, and
// for vantrel.exe or vantrel-utf8.exe what happened and what to do, each in
// Japanese and in English (the system's code page, twice).
extern const char codePageCaption[];
extern const char not932AtStartText[];
extern const char notUtf8AtStartText[];

// ---- A Save's copies, its check after the write, and putting a file back ----
// The Windows program's refusal of a file too large for the system's writer
// (%lu: the size in MB from which it refuses).
extern const char tooLargeText[];
extern const char changedMeanwhileText[];
extern const char unchangedAfterWriteText[];
extern const char putBackText[];
extern const char notPutBackText[];
extern const char unremovedCopyText[];
extern const char offerOriginalText[];
extern const char originalBackText[];
extern const char recoverCaption[];
extern const char tempFolderAdviceText[];
