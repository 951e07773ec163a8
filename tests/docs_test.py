"""The architecture file and the README's layout table stay true: every folder and file the
architecture names exists, and the layout table names every folder that holds code (a backend's
folder too).

usage: docs_test.py BIN_DIR [unittest arguments] (BIN_DIR is not used)
"""
import os
import re
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE = (".cpp", ".h", ".js")
SKIP = {"tests", "bench", "build", "node_modules", ".git", "cmake", "tools", "packaging", "media", "docs"}


def text(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


class DocsTest(unittest.TestCase):
    def test_every_path_the_architecture_names_exists(self):
        named = {p for p in re.findall(r"`([\w.<>-]+(?:/[\w.<>-]*)+)`", text("docs/ARCHITECTURE.md"))
                 if "<" not in p}
        self.assertGreater(len(named), 30)
        self.assertEqual(sorted(p for p in named if not os.path.exists(os.path.join(ROOT, p))), [])

    def test_the_readme_layout_table_names_every_folder_of_code(self):
        readme = text("README.md")
        table = readme[readme.index("| folder | what it holds |"):]
        table = table.split("\n\n")[0]
        listed = set(re.findall(r"^\| `([\w/]+)/` \|", table, re.M))
        code = set()
        for folder, dirs, files in os.walk(ROOT):
            dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith("build")]
            if any(f.endswith(CODE) for f in files):
                code.add(os.path.relpath(folder, ROOT))
        self.assertEqual(sorted(code - listed), [], "folders of code the README's layout table leaves out")


if __name__ == "__main__":
    sys.argv.pop(1)
    unittest.main()
