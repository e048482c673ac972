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
    "れます。\n"
    "保存しますか？";
const char atLeastWord[] = "以上";

const char earlierKeyText[] =
    "このセクションには、このキーが複数あります。\n"
    "保存すると、この行ではなく、セクションの %ld 行目にある最初のキーの値が変わります。\n"
    "保存しますか？";
const char beforeSectionsText[] =
    "この行はファイルの最初のセクションより前にあり、どのセクションにも属さないため、保存しませんで"
    "した。";
const char linePieceText[] =
    "この行は %d バイトを超える長い行の続きの部分なので、保存しませんでした。";

// ---- What a Save would do that was not asked for ----

const char notFoundText[] =
    "この行は保存しませんでした。値を読み書きする関数は、このセクションにこのキーを見つけられません"
    " (見出しかキーを別の名前に読むか、同じ名前のセクションが前にあるため)"
    "。保存すると、この行ではなく新しい行に書き込まれます。";
const char otherEncodingText[] = "ファイルは別の文字コード (UTF-8 など) で書かれているようです。";
const char manyLinesText[] =
    "保存すると、値を読み書きする関数は、この行のほかに %ld 行を書き換えます "
    "(改行や空白だけの違いも数えています)。\n"
    "最初に変わるのは %ld 行目です: ";
const char addedLinesText[] = "保存すると、値を読み書きする関数は、%ld 行を書き足します。\n";
const char askText[] = "このまま保存しますか？";
const char storedDiffersText[] =
    "ファイルにあるこのキーの値は、この行の表示とは違います。\n"
    "ファイルの値: %s\n"
    "書き込む値: %s\n"
    "このまま保存しますか？";
const char otherLineText[] =
    "保存すると、この行ではなく、ファイルの %ld 行目が書き換わります。\n"
    "今の %ld 行目: %s\n"
    "このまま保存しますか？";

const char unkeptBytesText[] =
    "この行は編集されていませんが、保存すると、値を読み書きする関数がこの行のバイトを書き換えます "
    "(その関数の文字コードで読めないバイトがあるため)。\n"
    "今の行: ";

const char hiddenBytesText[] =
    "この行には、表示されていないバイトが %lu バイトあります (NUL や Ctrl-Z "
    "の後、長い行の続きなど)。\n"
    "保存すると、それも含めて値が「%s」に置き換わります。\n"
    "このまま保存しますか？";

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
    "このプログラムはファイルをシステムのコード ページ 932 (Shift_JIS) "
    "で読むため、日本語などの文字は正しく表示されません。\n"
    "保存すると、Shift_JIS として読めない行が別の文字に書き換えられることがあります。\n"
    "このようなファイルは、文字コードを保ったまま編集できるエディターで編集してください。";
const char cp932OnSystemUtf8Notice[] =
    "このファイルは Shift_JIS (コード ページ 932) で書かれているようです。\n"
    "このプログラムはファイルをシステムのコード ページ (UTF-8) "
    "で読むため、日本語などの文字は正しく表示されません。\n"
    "保存すると、UTF-8 として読めない行が別の文字に書き換えられることがあります。\n"
    "このようなファイルは、文字コードを保ったまま編集できるエディターで編集してください。";

// ---- The read and save reports, continued ----
const char accessAdviceText[] =
    "読み取り専用を外すか、書き込める場所のファイルを選んでから、もう一度保存してください。";
const char diskFullAdviceText[] = "ディスクの空きを増やしてから、もう一度保存してください。";
const char lockAdviceText[] =
    "ファイルを使っているプログラムを閉じてから、もう一度保存してください。";
const char emptyKeyText[] =
    "キーが入力されていません。キーを入力してから、もう一度保存してください。";
const char blankKeyText[] = "キーが空白だけです。キーを入力してから、もう一度保存してください。";
