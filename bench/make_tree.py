#!/usr/bin/python3
"""Makes the benchmark's tree: FOLDERS folders nested up to three deep with FILES empty
files each, the same tree for the same arguments.

For the job "*.txt", find "foo", replace "bar", sub-folders, case matched, exactly 13 of
every 20 files are renamed (65 %): .txt in any case, some with "foo" twice, some with
Chinese names. The rest are not: other extensions, ".txt.bak", dotless names, "FOO" in
capitals (taken when case is not matched), .txt files without "foo". Some folders have
"foo" in their names; folders are never renamed. No two names can meet after renaming.

    make_tree.py ROOT FOLDERS FILES
    make_tree.py --gbk ROOT FOLDERS FILES

--gbk makes the tree for names in another character set instead: a third of the files
have names in GBK with "foo" in them (every third, by number), the rest UTF-8 or ASCII
names without it, and folder names are ASCII. "--convert-from=GBK" and the literal job
find "foo", replace "bar" then rename the very same files.
"""

import os
import random
import sys

# Each row: a name pattern ({n} is a number unique in the folder), whether it is renamed.
PATTERNS = [
    ("img_foo_{n}.txt", True),
    ("IMG_foo_{n}.TXT", True),
    ("notes-foo-{n}.Txt", True),
    ("foo_{n}_copy_foo.txt", True),            # find text twice
    ("\u7167\u7247_foo_{n}.txt", True),        # 照片 (photo)
    ("report_{n}_foo_final.txt", True),
    ("foo{n}.txt", True),
    ("draft foo {n}.txt", True),
    ("\u6587\u6863foo{n}\u5907\u4efd.TXT", True),  # 文档 (document), 备份 (backup)
    ("x_foo_{n}.tXt", True),
    ("long_name_of_a_photo_foo_{n}.txt", True),
    ("foofoo_{n}.txt", True),
    ("a.b.foo_{n}.txt", True),
    ("img_foo_{n}.jpg", False),                # other extension
    ("log_foo_{n}.txt.bak", False),            # ".bak" is the extension
    ("foo_{n}_txt", False),                    # dotless
    ("IMG_FOO_{n}.txt", False),                # capitals: only without case matching
    ("readme_{n}.txt", False),                 # no find text
    ("\u7167\u7247_{n}.txt", False),
    ("data_{n}", False),
]
assert len(PATTERNS) == 20 and sum(renamed for _, renamed in PATTERNS) == 13


def folder_paths(count):
    """Folder paths: about a cube root of them at depth one, its square at depth two,
    the rest at depth three."""
    first = max(1, round(count ** (1 / 3)))
    second = min(max(0, count - first), first * first)
    paths = []
    for k in range(count):
        tag = "foo_dir" if k % 7 == 3 else ("\u76ee\u5f55" if k % 11 == 5 else "dir")  # 目录
        name = f"{tag}_{k:06d}"
        if k < first:
            paths.append(name)
        elif k < first + second:
            paths.append(os.path.join(paths[(k - first) % first], name))
        else:
            paths.append(os.path.join(paths[first + (k - first - second) % max(second, 1)]
                                      if second else paths[k % first], name))
    return paths


GBK_PATTERNS = [
    "\u7167\u7247_foo_{n}.jpg",           # 照片 (photo)
    "\u5de5\u4f5c\u62a5\u544a foo {n}.doc",  # 工作报告 (work report)
    "foo_{n}_\u4f1a\u8bae\u8bb0\u5f55.txt",  # 会议记录 (minutes)
]
OTHER_PATTERNS = ["img_{n}.jpg", "\u6587\u6863_{n}.txt", "notes {n}.md", "\u76ee\u5f55{n}"]


def gbk_name(i):
    """Every third file's name is GBK with "foo", the rest UTF-8 or ASCII without it."""
    if i % 3 == 0:
        return GBK_PATTERNS[(i // 3) % len(GBK_PATTERNS)].format(n=f"{i:07d}").encode("gbk")
    return OTHER_PATTERNS[i % len(OTHER_PATTERNS)].format(n=f"{i:07d}").encode()


def main():
    gbk = len(sys.argv) == 5 and sys.argv[1] == "--gbk"
    if gbk:
        del sys.argv[1]
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20240601)
    os.makedirs(root, exist_ok=False)
    paths = folder_paths(folders)
    if gbk:  # ASCII folder names: only the files are renamed
        paths = [p.replace("\u76ee\u5f55", "dir").replace("foo_dir", "dir") for p in paths]
    for p in paths:
        os.makedirs(os.path.join(root, p).encode())
    for p in paths:
        base = os.path.join(root, p)
        order = list(range(files))
        rng.shuffle(order)  # creation order is not name order
        for i in order:
            if gbk:
                name = gbk_name(i)
            else:
                pattern, _ = PATTERNS[i % len(PATTERNS)]
                name = pattern.format(n=f"{i:07d}").encode()
            os.close(os.open(os.path.join(base.encode(), name), os.O_CREAT | os.O_WRONLY, 0o644))


if __name__ == "__main__":
    main()
