/*
 * Defines the fixed texts; the header's extern declarations must come first, or these const arrays
 * would be local to this file.
 */
#include "window_texts.h"

const char placeLabel[] = "場所:";
const char fileNameLabel[] = "ファイル名:";
const char fileTypeLabel[] = "ファイルの種類:";
const char openLabel[] = "開く";
const char unnamableNotice[] =
    "\nこの名前は現在のコード ページでは表せないため、開けません。"
    "\n(UTF-8 の名前は --codepage 65001 で起動すると開けます)";
// The leading line break sets the question below the name.
const char createQuestion[] = "\nこのファイルは存在しません。\nファイルを作成しますか？";

const char okLabel[] = "OK";
const char cancelLabel[] = "キャンセル";
const char yesLabel[] = "はい(&Y)";
const char noLabel[] = "いいえ(&N)";
const char defaultCaption[] = "エラー";
