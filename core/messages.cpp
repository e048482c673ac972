// The texts are written here as they read, in UTF-8; the build compiles a
// copy of this file with them as code page 932 bytes (cmake/cp932_literals.py).
// A character that code page lacks stops the build.
#include "messages.h"

const char saveCaption[] = "保存します";
const char errorCaption[] = "エラー";

const char notSavedText[] = "値を保存できませんでした。\n";
const char unknownReasonText[] = "理由はわかりません。";
const char errorCodeText[] = "エラー コード %lu";

const char tooLongText[] = "%sが %d バイトを超えているため、保存しませんでした。";
const char pathBoxName[] = "パス";
const char sectionBoxName[] = "セクション";
const char keyBoxName[] = "キー";
const char valueBoxName[] = "値";


const char storedLongerText[] =
    "ファイルにある値は %lu バイト%sですが、書き込むのは %lu バイトです。\n"
    "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失わ"
    "れます。\n";
const char atLeastWord[] = "以上";

const char earlierKeyText[] =
    "このセクションには、このキーが複数あります。\n"
    "保存すると、この行ではなく、セクションの %ld 行目にある最初のキーの値が変わります。\n";
const char beforeSectionsText[] =
    "この行はファイルの最初のセクションより前にあり、どのセクションにも属さないため、保存しませんで"
    "した。";
const char linePieceText[] =
    "この行は %d バイトを超える長い行の続きの部分なので、保存しませんでした。";

// ---- What a Save would do that was not asked for ----

const char notFoundText[] =
    "この行は保存しませんでした。ファイルを読み書きするとき、このセクションにこのキーが見つかりません"
    " (見出しかキーが別の名前に読まれるか、同じ名前のセクションが前にあるため)"
    "。保存すると、この行ではなく新しい行に書き込まれます。";
const char otherEncodingText[] = "ファイルは別の文字コード (UTF-8 など) で書かれているようです。";
const char askText[] = "このまま保存しますか？";
const char storedDiffersText[] =
    "ファイルにあるこのキーの値は、この行の表示とは違います。\n"
    "ファイルの値: %s\n"
    "書き込む値: %s\n";

const char unkeptBytesText[] =
    "この行は編集されていませんが、保存すると、この行のバイトも書き換わります "
    "(システムの文字コードで読めない文字があるため)。\n";

const char hiddenBytesText[] =
    "この行には、表示されていないバイトが %lu バイトあります (NUL や Ctrl-Z "
    "の後、長い行の続きなど)。\n"
    "保存すると、それも含めて値が「%s」に置き換わります。\n";

// ---- What a Save changes besides the row's value, line by line ----

const char landingText[] = "保存すると、この行ではなく、ほかの行が変わります。\n";
const char othersTooText[] = "保存すると、この行のほかにも、ファイルの次の行が変わります。\n";
const char changesText[] = "保存すると、ファイルは次のように変わります。\n";
const char lineChangedText[] = "%ld 行目の%sが%sになります。\n";
const char linePartChangedText[] = "%ld 行目%sの%sが%sになります。\n";
const char linePartLostText[] = "%ld 行目%sから%sがなくなります。\n";
const char lineRemovedText[] = "%ld 行目の%sがなくなります。\n";
const char lineAddedText[] = "%ld 行目に%sが書き足されます。\n";
const char reformattedText[] = "%ld 行で、空白か改行だけが変わります (最初は %ld 行目の%s)。\n";
const char moreLinesText[] = "ほかに %ld 行が変わります。\n";
const char lineLaterPartText[] = "%ld 行目%sが、%lu バイト目より後で変わります。\n";
const char keysUncheckedText[] =
    "名前を挙げていない行のキーも、読めなくなるか値が変わることがあります。\n";
const char ownKeyChangedText[] =
    "保存すると、この行のキーも書き換わります (システムの文字コードで読めない文字があるため)。\n";
const char emptyLineWord[] = "空行";
const char quotedText[] = "「%s」";
const char keyGoneText[] = "セクション%sのキー%sは、読めなくなります。\n";
const char keyValueText[] = "セクション%sのキー%sの値が%sから%sに変わります。\n";
const char byteOrderMarkText[] =
    "ファイルの先頭に UTF-8 の印 (BOM) がありますが、中身は UTF-8 ではないようです。"
    "UTF-8 として読み書きされるため、日本語などの文字は失われます。\n";
const char storedSameText[] =
    "ファイルは変わりません。書き込む値%sは、保存すると%sとなり、ファイルにある値と同じです。";

const char startErrorText[] = "error";
const char startErrorCaption[] = "vantrel";

// ---- The read and save reports ----

const char fileLabel[] = "ファイル: ";
const char tempFolderLabel[] = "一時フォルダー: ";
const char notReadText[] = "ファイルを読み込めませんでした。行の表示は前のままです。\n";
const char notOnDiskText[] = "パイプやデバイスなど、普通のファイルではないものです。";

// What to do about a file that could not be read: no permission to read it
// (or a folder), gone, held by another program, a pipe or a device.
const char readAccessAdviceText[] =
    "読み取りの権限があるファイルを選ぶか、ファイルのアクセス許可を確かめてください。";
const char readNotFoundAdviceText[] =
    "ファイルの場所と名前を確かめてから、もう一度選んでください。";
const char readLockAdviceText[] =
    "ファイルを使っているプログラムを閉じてから、もう一度選んでください。";
const char notOnDiskAdviceText[] = "普通のファイルを選んでください。";

// ---- A chosen file that looks written in another encoding ----

const char encodingCaption[] = "ファイルの文字コード";
const char utf8ReadAs932Notice[] =
    "このファイルは UTF-8 で書かれているようです。\n"
    "いまはコード ページ 932 (Shift_JIS) "
    "で読んでいるため、日本語などの文字は正しく表示されません。\n"
    "UTF-8 のファイルとして開くには、メニューの「UTF-8 のファイルを開く」か、\n"
    "vantrel --codepage 65001 で起動してください。";
const char cp932ReadAsUtf8Notice[] =
    "このファイルは Shift_JIS (コード ページ 932) で書かれているようです。\n"
    "いまは UTF-8 で読んでいるため、日本語などの文字は正しく表示されません。\n"
    "Shift_JIS のファイルとして開くには、メニューの「vantrel INI エディター」か、\n"
    "vantrel --codepage 932 で起動してください。";
const char utf8OnSystem932Notice[] =
    "このファイルは UTF-8 で書かれているようです。\n"
    "vantrel.exe はファイルをコード ページ 932 (Shift_JIS) "
    "で読むため、日本語などの文字は正しく表示されません。\n"
    "保存すると、Shift_JIS として読めない行が別の文字に書き換えられることがあります。\n"
    "UTF-8 のファイルは、同じフォルダーの vantrel-utf8.exe で開いてください。";
const char cp932OnSystemUtf8Notice[] =
    "このファイルは Shift_JIS (コード ページ 932) で書かれているようです。\n"
    "vantrel-utf8.exe はファイルを UTF-8 "
    "で読むため、日本語などの文字は正しく表示されません。\n"
    "保存すると、UTF-8 として読めない行が別の文字に書き換えられることがあります。\n"
    "Shift_JIS のファイルは、同じフォルダーの vantrel.exe で開いてください。";

// ---- The read and save reports, continued ----
const char accessAdviceText[] =
    "読み取り専用を外すか、書き込める場所のファイルを選んでから、もう一度保存してください。";
const char diskFullAdviceText[] = "ディスクの空きを増やしてから、もう一度保存してください。";
const char lockAdviceText[] =
    "ファイルを使っているプログラムを閉じてから、もう一度保存してください。";
const char emptyKeyText[] =
    "キーが入力されていません。キーを入力してから、もう一度保存してください。";
const char blankKeyText[] = "キーが空白だけです。キーを入力してから、もう一度保存してください。";

// ---- Close with typed texts, a folder for a file ----
const char closeCaption[] = "閉じます";
const char unsavedCloseText[] = "保存していない変更があります。閉じますか？";
const char folderPathText[] =
    "このパスはフォルダーです。ファイルのパスを入力してから、もう一度保存してください。";
const char writePermissionAdviceText[] =
    "ファイルとフォルダーに書き込みの権限があるか確かめる (chmod u+w などで付けられます) "
    "か、書き込める場所のファイルを選んでから、もう一度保存してください。";

// ---- A Windows program that did not get its code page ----

// In Japanese and in English, as the user may read no Japanese; the system's
// code page (%u) comes twice.
const char codePageCaption[] = "vantrel: コード ページ / code page";
const char not932AtStartText[] =
    "vantrel.exe は文字をコード ページ 932 (Shift_JIS) で扱いますが、このシステムはプログラムを"
    "コード ページ %u で動かしているため、日本語が正しく表示されません。\n"
    "UTF-8 のファイルは、同じフォルダーの vantrel-utf8.exe で開けます (Windows 10 バージョン "
    "1903 以降)。\n"
    "Shift_JIS のファイルには、Windows 11 を使うか、コントロール パネルの [地域] → [管理] → "
    "[Unicode 対応ではないプログラムの言語] を [日本語 (日本)] にして、Windows を再起動して"
    "ください。\n"
    "\n"
    "vantrel.exe handles text in code page 932 (Shift_JIS), but this system runs programs in "
    "code page %u, so its Japanese would not show right.\n"
    "UTF-8 files open with vantrel-utf8.exe in the same folder (Windows 10 version 1903 or "
    "later).\n"
    "For Shift_JIS files, use Windows 11, or set Control Panel > Region > Administrative > "
    "Language for non-Unicode programs to Japanese (Japan) and restart Windows.";
const char notUtf8AtStartText[] =
    "vantrel-utf8.exe は文字を UTF-8 で扱いますが、このシステムはプログラムをコード ページ %u "
    "で動かしているため、動けません。UTF-8 で動くのは Windows 10 バージョン 1903 以降と "
    "Windows 11 です。\n"
    "Shift_JIS のファイルは、同じフォルダーの vantrel.exe で開いてください。\n"
    "\n"
    "vantrel-utf8.exe handles text in UTF-8, but this system runs programs in code page %u, "
    "so it cannot run here: it needs Windows 10 version 1903 or later, or Windows 11.\n"
    "For Shift_JIS files, use vantrel.exe in the same folder.";

// ---- A Save's copies, its check after the write, and putting a file back ----
const char tooLargeText[] =
    "ファイルが大きすぎます。%lu MB 以上のファイルは、Windows "
    "が設定ファイルを書き込むしくみでは正しく保存できないことがあるため、保存しません。";
const char changedMeanwhileText[] =
    "確かめたあとで、ほかのプログラムがファイルを変えました。何も書き込んでいません。もう一度保存し"
    "てください。";
const char unchangedAfterWriteText[] =
    "書き込んだはずの値がファイルに入っていません。ファイルは元のままです。";
const char putBackText[] =
    "書き込んだ結果が、確かめた内容と違っていました。ファイルは保存前の内容に戻しました。\nファイル"
    ": %s";
const char notPutBackText[] =
    "保存が確かめた内容のとおりにならなかったため、ファイルを保存前の内容に戻そうとしましたが、でき"
    "ませんでした。\nファイル: "
    "%s\n保存前の内容は次のコピーに残っています。次に起動したときに、もう一度たずねます。\nコピー: "
    "%s\n";
const char unremovedCopyText[] =
    "一時フォルダーにある保存用のコピーを削除できませんでした。ファイルの内容が入っているため、手で"
    "削除してください。\nコピー: %s\n";
const char offerOriginalText[] =
    "前回の保存が途中で終わったため、次のファイルが保存前とも保存後とも違う内容になっています。\nフ"
    "ァイル: %s\nOK "
    "を押すと、保存前の内容に戻します。キャンセルを押すと、ファイルは今のままにし、保存前の内容のコ"
    "ピーを削除します。";
const char originalBackText[] = "ファイルを保存前の内容に戻しました。\nファイル: %s";
const char recoverCaption[] = "前回の保存";
const char tempFolderAdviceText[] =
    "このフォルダーがあり、ほかのユーザーが書き込めない (ご自分だけが書き込める) "
    "ことを確かめてから、もう一度保存してください。";
