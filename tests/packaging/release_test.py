"""The release workflow, as far as it can be checked without GitHub: valid for GitHub Actions by
its published schema (action-validator), started by a version tag, building with ./package.sh on
the Debian release the tests run on, refusing a tag that is not the version being built, and
attaching what ./package.sh made.

usage: release_test.py BIN_DIR [unittest arguments] (BIN_DIR is not used)
"""
import fnmatch
import os
import re
import subprocess
import sys
import unittest

import yaml

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORKFLOW = os.path.join(ROOT, ".github", "workflows", "release.yml")
VALIDATOR = os.path.join(ROOT, "tests", "packaging", "node_modules", ".bin", "action-validator")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"^project\(VexlaronServer VERSION ([0-9.]+) ", f.read(), re.M).group(1)


class ReleaseTest(unittest.TestCase):
    def setUp(self):
        with open(WORKFLOW) as f:
            self.workflow = yaml.safe_load(f)
        (self.job,) = self.workflow["jobs"].values()
        self.steps = self.job["steps"]

    def test_the_workflow_is_valid_by_the_schema(self):
        checked = subprocess.run([VALIDATOR, WORKFLOW], capture_output=True, text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_a_version_tag_starts_it_on_this_debian(self):
        triggers = self.workflow.get("on", self.workflow.get(True))  # YAML 1.1 reads a bare on as true
        self.assertEqual(list(triggers), ["push"])
        self.assertTrue(any(fnmatch.fnmatch("v" + project_version(), t) for t in triggers["push"]["tags"]))
        with open("/etc/os-release") as f:
            codename = re.search(r"^VERSION_CODENAME=(\w+)", f.read(), re.M).group(1)
        self.assertEqual(self.job["container"], "debian:" + codename)

    def test_a_tag_that_is_not_the_version_is_refused(self):
        (check,) = [s["run"] for s in self.steps if "GITHUB_REF_NAME" in s.get("run", "") and "version" in s["run"]
                    and "gh release" not in s["run"]]
        for tag, passes in (("v" + project_version(), True), ("v0.0.1", False), (project_version(), False)):
            done = subprocess.run(["bash", "-e", "-c", check], cwd=ROOT, capture_output=True, text=True,
                                  env=dict(os.environ, GITHUB_REF_NAME=tag))
            self.assertEqual(done.returncode == 0, passes, (tag, done.stdout, done.stderr))

    def test_what_the_packages_script_made_is_attached(self):
        runs = [s.get("run", "") for s in self.steps]
        made = runs.index("./package.sh")
        attach = [i for i, r in enumerate(runs) if "gh release create" in r]
        self.assertEqual(len(attach), 1)
        self.assertGreater(attach[0], made)
        self.assertIn(" packages/* ", runs[attach[0]])
        self.assertEqual(self.workflow["permissions"], {"contents": "write"}, "a release needs no more")


if __name__ == "__main__":
    sys.argv.pop(1)
    unittest.main()
