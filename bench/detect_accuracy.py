#!/usr/bin/python3
"""How often veldrix-cli --detect names the character set a folder's names were written in.

Makes folders of names in GBK, Big5, Shift_JIS, EUC-KR and code page 437 under a
temporary folder (FOLDERS of each, 3 to 30 names a folder, about a fifth of them plain
ASCII that every character set reads alike), runs --detect --subdirs over them once and
prints a table of how often the guess was right, with the wrong guesses.

The CJK names are made of common words listed below; the code page 437 names of German
and French words with accents from the Debian packages wngerman and wfrench
(/usr/share/dict/ngerman, /usr/share/dict/french), which must be installed.

    bench/detect_accuracy.py [--folders N] [--seed S] [--build DIR]
"""

import argparse
import collections
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)

SIMPLIFIED = ("文件 报告 会议 记录 照片 工作 计划 项目 数据 资料 合同 财务 预算 学习 笔记 旅行 家庭 音乐 视频 图片 "
              "文档 备份 设计 方案 总结 通知 申请 表格 客户 销售 市场 产品 技术 开发 测试 培训 教程 课程 作业 考试 "
              "简历 发票 年度 季度 新建 北京 上海 朋友 生日 电脑").split()
TRADITIONAL = ("文件 報告 會議 記錄 照片 工作 計劃 項目 數據 資料 合約 財務 預算 學習 筆記 旅行 家庭 音樂 影片 圖片 "
               "文檔 備份 設計 方案 總結 通知 申請 表格 客戶 銷售 市場 產品 技術 開發 測試 訓練 教學 課程 作業 考試 "
               "履歷 發票 年度 臺北 香港 朋友 生日 電腦 網路 新聞").split()
JAPANESE = ("写真 旅行 会議 資料 報告書 議事録 見積書 請求書 契約書 日本語 東京 大阪 京都 こんにちは ありがとう さくら "
            "ファイル フォルダ データ バックアップ プロジェクト デザイン テスト メモ 音楽 動画 学校 宿題 試験 友達 "
            "家族 誕生日 お知らせ まとめ 新しい 仕事 予定表 カレンダー ゲーム アニメ 映画 料理 レシピ 夏休み 卒業 "
            "入学").split()
KOREAN = ("사진 여행 회의 자료 보고서 회의록 견적서 계약서 한국어 서울 부산 안녕하세요 감사합니다 파일 폴더 데이터 "
          "백업 프로젝트 디자인 테스트 메모 음악 동영상 학교 숙제 시험 친구 가족 생일 공지 정리 새로운 업무 일정표 "
          "달력 게임 영화 요리 여름 방학 졸업 입학 문서 발표 강의").split()
EXTENSIONS = [".txt", ".doc", ".jpg", ".pdf", ".xls", ".mp3", ""]


def dictionary_words(path, charset):
    """Words with a letter beyond ASCII that the character set can write."""
    with open(path, encoding="utf-8", errors="ignore") as f:
        words = [w.strip() for w in f]
    out = []
    for w in words:
        if w and not w.isascii() and "'" not in w:
            try:
                w.encode(charset)
                out.append(w)
            except UnicodeEncodeError:
                pass
    return out


def cjk_name(rng, words):
    parts = rng.sample(words, rng.choice([1, 1, 2, 2, 3]))
    sep = rng.choice(["", "_", " ", "-"])
    name = sep.join(parts)
    if rng.random() < 0.4:
        name += f"_{rng.randint(1, 2024)}"
    return name + rng.choice(EXTENSIONS)


def latin_name(rng, words):
    parts = rng.sample(words, rng.choice([1, 2, 2, 3]))
    name = rng.choice(["_", " ", "-"]).join(parts)
    if rng.random() < 0.3:
        name += f" {rng.randint(1, 99)}"
    return name + rng.choice(EXTENSIONS)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--folders", type=int, default=25, help="folders of each character set")
    p.add_argument("--seed", type=int, default=20240601)
    p.add_argument("--build", default=os.path.join(SRC, "build-bench"))
    args = p.parse_args()
    cli = os.path.join(args.build, "cli", "veldrix-cli")
    for path in ("/usr/share/dict/ngerman", "/usr/share/dict/french"):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: apt install wngerman wfrench")
    german = dictionary_words("/usr/share/dict/ngerman", "cp437")
    french = dictionary_words("/usr/share/dict/french", "cp437")

    # Each: the codec that writes the names, the words, how a name is made, and the names
    # ICU may give the character set.
    sets = {
        "GBK": ("gbk", SIMPLIFIED, cjk_name, {"GBK", "GB18030", "GB2312"}),
        "Big5": ("big5", TRADITIONAL, cjk_name, {"Big5", "BIG5", "Big5-HKSCS"}),
        "Shift_JIS": ("shift_jis", JAPANESE, cjk_name, {"Shift_JIS", "SHIFT_JIS", "windows-31j"}),
        "EUC-KR": ("euc_kr", KOREAN, cjk_name, {"EUC-KR", "windows-949"}),
        "CP437 (German)": ("cp437", german, latin_name, {"IBM437", "CP437", "ibm-437_P100-1995"}),
        "CP437 (French)": ("cp437", french, latin_name, {"IBM437", "CP437", "ibm-437_P100-1995"}),
    }
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory(prefix="veldrix-detect-") as root:
        expected = {}
        for label, (codec, words, make, accepted) in sets.items():
            for k in range(args.folders):
                folder = os.path.join(root, f"{codec}-{label.split()[-1].strip('()')}-{k:03d}")
                os.mkdir(folder)
                expected[folder + "/"] = (label, accepted)
                names = set()
                for _ in range(rng.randint(3, 30)):
                    plain = rng.random() < 0.2
                    name = f"img_{rng.randint(1, 9999)}.jpg" if plain else make(rng, words)
                    names.add(name.encode(codec))
                for name in names:
                    open(os.path.join(folder.encode(), name), "w").close()
        env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=os.path.join(root, "state"))
        out = subprocess.run([cli, "--detect", "--subdirs", root], capture_output=True, env=env,
                             check=True).stdout.decode("utf-8", errors="replace")
    guessed = {}
    for line in out.splitlines():
        path, _, rest = line.partition(": ")
        charset = rest.split(", likely ", 1)[1].split(":", 1)[0] if ", likely " in rest else "(none)"
        guessed[path] = charset
    right = collections.Counter()
    total = collections.Counter()
    wrong = collections.defaultdict(collections.Counter)
    for folder, (label, accepted) in expected.items():
        total[label] += 1
        got = guessed.get(folder, "(not listed)")
        if got in accepted:
            right[label] += 1
        else:
            wrong[label][got] += 1
    print(f"veldrix-cli --detect over {args.folders} folders of each character set, 3 to 30 names a folder"
          f" (seed {args.seed})\n")
    print("| names written in | folders | guessed right | share | wrong guesses |")
    print("|---|---:|---:|---:|---|")
    for label in sets:
        others = ", ".join(f"{c} {n}" for c, n in wrong[label].most_common()) or "–"
        print(f"| {label} | {total[label]} | {right[label]} | {right[label] / total[label]:.0%} | {others} |")
    print(f"| all | {sum(total.values())} | {sum(right.values())} |"
          f" {sum(right.values()) / sum(total.values()):.0%} | |")


if __name__ == "__main__":
    main()
